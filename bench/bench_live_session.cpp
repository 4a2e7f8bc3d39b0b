// Two scripted comparisons for the live session:
// - the caption bridge answering 1,000 caption posts over loopback, beside a
//   bare Beast server that only echoes the body, one connection per request
//   as the extension makes them: p50 and p95 of each and their ratio;
// - a stop while the speech server stalls: from the raised stop flag (what
//   live_translate_stop does) to the "stopped" status event.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/handles.h"
#include "core/task_runtime.h"
#include "fakes/realtime_speech_server.h"
#include "fakes/loopback_port.h"
#include "fakes/recording_shell.h"
#include "live_translate/caption_bridge.h"
#include "live_translate/live_session.h"

namespace {

using namespace ardevo;
using namespace ardevo::live;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Each server gets this many posts; with 1,000 samples the percentiles below read indices 500
// (p50) and 950 (p95).
constexpr int POSTS = 1000;
// The same token is given to the bridge and sent in every request's x-plamo-token header, so the
// bridge's posts pass its token check.
const std::string TOKEN(64, 'b');

// One request per connection, answered with its own body, then closed.
void echo_server(tcp::acceptor& acceptor, std::atomic<bool>& stop) {
  // The stop flag is read only between connections, and accept blocks, so after raising it the
  // caller must open one more connection for the loop to return.
  while (!stop.load()) {
    boost::system::error_code error;
    tcp::socket socket = acceptor.accept(error);
    // A failed accept or read drops that connection unanswered and waits for the next.
    if (error) continue;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::read(socket, buffer, request, error);
    if (error) continue;
    http::response<http::string_body> response(http::status::ok, 11);
    response.set(http::field::content_type, "application/json");
    response.set(http::field::connection, "close");
    response.body() = request.body();
    response.prepare_payload();
    http::write(socket, response, error);
    // Shutting the send side ends the stream, which is what ends post_once's read loop and its
    // timing.
    socket.shutdown(tcp::socket::shutdown_send, error);
  }
}

// Times the whole exchange (socket, connect, send, and reading until the peer closes), so
// connection setup is counted for both servers alike.
std::chrono::microseconds post_once(std::uint16_t port, const std::string& request) {
  const auto started = Clock::now();
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A refused connection returns zero microseconds, which sorts to the low end of the percentiles.
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
  char buffer[4096];
  // The reply is discarded; the loop relies on the server closing the connection, as both servers
  // here do after one response.
  while (::recv(fd.get(), buffer, sizeof buffer, 0) > 0) {
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
}

std::string caption_request(int i) {
  // The body's length changes with the digits of i, so Content-Length is computed from the built
  // body.
  const std::string body = R"({"text":"this is caption line number )" + std::to_string(i) + R"( of the video","video_id":"v"})";
  return "POST /caption HTTP/1.1\r\nHost: 127.0.0.1\r\nx-plamo-token: " + TOKEN +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The vector is taken by value and sorted, so it must be non-empty; indices are size/2 and
// size*95/100, converted to milliseconds.
std::pair<double, double> percentiles(std::vector<std::chrono::microseconds> times) {
  std::sort(times.begin(), times.end());
  // With 20 runs the p95 index is 20*95/100 = 19, the largest value.
  return {times[times.size() / 2].count() / 1000.0, times[times.size() * 95 / 100].count() / 1000.0};
}

void bench_bridge() {
  ardevo::testing::RecordingShell shell;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto [sender, receiver] = make_channel<TranslateJob>();
  // The drain thread takes every job the bridge queues, so the channel never fills and slows the
  // bridge.
  std::thread drain([&receiver] {
    while (receiver.take()) {
    }
  });
  const std::uint16_t bridge_port = ardevo::testing::free_loopback_port();
  auto bridge = std::async(std::launch::async, [&, sender = std::move(sender)]() mutable {
    return run_caption_bridge({shell, TOKEN, stop, std::move(sender), std::make_shared<CaptionClock>(), bridge_port});
  });
  asio::io_context io;
  // Port 0 lets the system pick a free loopback port, read back later with local_endpoint().
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  std::atomic<bool> echo_stop{false};
  std::thread echo([&] { echo_server(acceptor, echo_stop); });
  // Neither server signals readiness, so a fixed pause lets both start listening before the first
  // post.
  std::this_thread::sleep_for(200ms);

  std::vector<std::chrono::microseconds> ours, bare;
  for (int i = 0; i < POSTS; ++i) {
    // Interleaved, so both see the same machine load.
    ours.push_back(post_once(bridge_port, caption_request(i)));
    bare.push_back(post_once(acceptor.local_endpoint().port(), caption_request(i)));
    // Clearing the shell's recorded events every 100 posts keeps its record from growing through
    // the run.
    if (i % 100 == 99) shell.clear_events();
  }
  const auto [ours_p50, ours_p95] = percentiles(ours);
  const auto [bare_p50, bare_p95] = percentiles(bare);
  std::printf("caption posts (%d each): bridge p50 %.3f ms p95 %.3f ms; bare Beast p50 %.3f ms p95 %.3f ms; "
              "p95 ratio %.2f (goal <= 1.5)\n",
              POSTS, ours_p50, ours_p95, bare_p50, bare_p95, ours_p95 / bare_p95);

  stop->store(true);
  (void)bridge.get();
  echo_stop.store(true);
  // This extra request unblocks the echo server's accept so it sees echo_stop.
  post_once(acceptor.local_endpoint().port(), "GET / HTTP/1.1\r\n\r\n");
  echo.join();
  drain.join();
}

// Records when the session's last status went out.
class TimingShell : public ardevo::testing::RecordingShell {
 public:
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    // A status whose phase is anything but "listening" marks the end; that time is the one the
    // bench reads.
    if (event == LIVE_STATUS_EVENT && payload["phase"] != "listening") {
      ended_.set_value(Clock::now());
    }
    RecordingShell::emit(event, payload);
  }
  // A promise gives out its future once, so bench_stop takes it before the session starts.
  std::future<Clock::time_point> ended() { return ended_.get_future(); }

 private:
  std::promise<Clock::time_point> ended_;
};

void bench_stop(ardevo::testing::FakeSpeechServer::Mode mode, const char* name) {
  std::vector<std::chrono::microseconds> times;
  for (int run = 0; run < 20; ++run) {
    ardevo::testing::FakeSpeechServer server(mode);
    // In websocket mode the server stops reading, so the capture's steady sends fill the socket
    // and block the client.
    if (mode == ardevo::testing::FakeSpeechServer::Mode::websocket) server.pause_reading();
    TimingShell shell;
    auto ended = shell.ended();
    TaskRuntime runtime(1);
    LiveTranslateState state;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    SessionPieces pieces;
    pieces.capture = [](CaptureChannels channels) {
      channels.report.set_value({});
      // A loud stream, so a server that stops reading blocks the client's sends.
      while (!channels.stop->load()) {
        channels.audio.send(AudioChunk(16000, 1000));
        std::this_thread::sleep_for(20ms);
      }
    };
    // The backend factory always fails, so no translation runs and only the session's stop path is
    // measured.
    pieces.make_backend = [](const TranslateOptions&) -> std::expected<TranslationBackend, std::string> {
      return std::unexpected(std::string("no translation in this bench"));
    };
    pieces.speech = {"127.0.0.1", server.port()};
    std::thread session([&] { run_live_session({shell, runtime, state, stop, {}, LiveMode::audio, pieces}); });
    // The pause lets the session connect and start streaming before the stop flag is raised.
    std::this_thread::sleep_for(700ms);
    const auto asked = Clock::now();
    stop->store(true);
    // ended.get() blocks until TimingShell records the final status; the time is measured from the
    // raised flag.
    times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(ended.get() - asked));
    session.join();
  }
  const auto [p50, p95] = percentiles(times);
  std::printf("stop to status, speech server %s (20 runs): p50 %.1f ms, p95 %.1f ms, max %.1f ms (goal < 300)\n",
              name, p50, p95, std::max_element(times.begin(), times.end())->count() / 1000.0);
}

}  // namespace

int main() {
  bench_bridge();
  bench_stop(ardevo::testing::FakeSpeechServer::Mode::stall, "accepting TCP and answering nothing");
  bench_stop(ardevo::testing::FakeSpeechServer::Mode::websocket, "no longer reading");
  return 0;
}
