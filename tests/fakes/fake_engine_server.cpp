// Stand-in for the two engine servers (llama-server, built as
// fake_llama_server, and the speech server, built with FAKE_SPEECH_SERVER as
// fake_speech_server). It checks its command line exactly, prints its argv and
// working folder, answers the health probe with 503 for a while and then 200,
// listens on 127.0.0.1 only, and (translation) logs every chat request body and
// answers it deterministically; (speech) takes the realtime WebSocket and
// turns loud audio into words (serve_realtime).
//
// Environment:
//   FAKE_ENGINE_EXPECT_MODEL, FAKE_ENGINE_EXPECT_TEMPLATE  expected paths
//   FAKE_SPEECH_EXPECT_MODEL       the speech server's model, when it differs
//   FAKE_ENGINE_EXPECT_GPU=1       "-ngl 99" expected at the end
//   FAKE_ENGINE_UNHEALTHY_MS=N     503 on the probe for N ms after start
//   FAKE_ENGINE_MODE=exit | never_healthy | http500 | not_json | empty_content |
//                    die_after:K | fail_easy
//   FAKE_ENGINE_DELAY_MS=N         each chat answer waits N ms
// A chat text holding "[fail]" is always answered with status 500.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#ifdef FAKE_SPEECH_SERVER
#include <cmath>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#endif

namespace {

using nlohmann::json;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::mutex say_lock;

void say(const std::string& line) {
  std::scoped_lock guard(say_lock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void refuse(const std::string& why) {
  std::fprintf(stderr, "fake engine: %s\n", why.c_str());
  std::exit(2);
}

std::vector<std::string> expected_argv() {
#ifdef FAKE_SPEECH_SERVER
  // Its own variable, when set, lets both servers start at once.
  const std::string model =
      env("FAKE_SPEECH_EXPECT_MODEL").empty() ? env("FAKE_ENGINE_EXPECT_MODEL") : env("FAKE_SPEECH_EXPECT_MODEL");
  return {"serve", "--asr-model", model, "--port", "17964", "--no-ui",
          "--endpointing", "--stop-history-eou-ms", "600", "--asr.batching.enabled=false", "--gpu",
          "-1"};
#else
  std::vector<std::string> argv = {"-m", env("FAKE_ENGINE_EXPECT_MODEL"), "--jinja",
                                   "--chat-template-file", env("FAKE_ENGINE_EXPECT_TEMPLATE"),
                                   "--host", "127.0.0.1", "--port", "17960", "-c", "4096", "-np",
                                   "1", "--no-ui"};
  if (env("FAKE_ENGINE_EXPECT_GPU") == "1") {
    argv.push_back("-ngl");
    argv.push_back("99");
  }
  return argv;
#endif
}

bool read_request(int fd, std::string& buffer, std::string& head, std::string& body) {
  while (true) {
    const auto end = buffer.find("\r\n\r\n");
    if (end != std::string::npos) {
      head = buffer.substr(0, end);
      std::size_t length = 0;
      std::string lower = head;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (auto at = lower.find("content-length:"); at != std::string::npos) {
        length = std::strtoul(lower.c_str() + at + 15, nullptr, 10);
      }
      while (buffer.size() < end + 4 + length) {
        char chunk[65536];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
      }
      body = buffer.substr(end + 4, length);
      buffer.erase(0, end + 4 + length);
      return true;
    }
    char chunk[65536];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
}

void answer(int fd, int status, const std::string& body) {
  const std::string reason = status == 200 ? "OK" : status == 503 ? "Service Unavailable" : "Error";
  const std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                           "\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body;
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + sent, text.size() - sent);
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
}

std::string chat_reply(const std::string& content) {
  return json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}.dump();
}

#ifdef FAKE_SPEECH_SERVER
// The realtime transcription endpoint, as far as the live session uses it:
// after the configuration text, every 300 ms of loud audio gives a delta with
// the next word, and 600 ms of quiet after speech ends the utterance with a
// full stop and a "completed" event. It recognises nothing; it only follows
// where the sound is.
void serve_realtime(int fd, std::string head) {
  namespace beast = boost::beast;
  namespace websocket = beast::websocket;
  using tcp = boost::asio::ip::tcp;
  boost::asio::io_context io;
  tcp::socket socket(io);
  beast::error_code ec;
  socket.assign(tcp::v4(), fd, ec);
  if (ec) return;
  beast::http::request_parser<beast::http::empty_body> parser;
  const std::string request = head + "\r\n\r\n";
  parser.put(boost::asio::buffer(request), ec);
  websocket::stream<tcp::socket> ws(std::move(socket));
  ws.accept(parser.get(), ec);
  if (ec) return;
  say("connected");
  const char* words[] = {"hello", "there", "this", "is", "a", "test"};
  std::size_t next_word = 0;
  double loud_ms = 0, quiet_ms = 0;
  bool speaking = false;
  while (true) {
    beast::flat_buffer buffer;
    ws.read(buffer, ec);
    if (ec) return;
    if (ws.got_text()) {
      say("text: " + beast::buffers_to_string(buffer.data()));
      continue;
    }
    const std::string bytes = beast::buffers_to_string(buffer.data());
    const std::size_t samples = bytes.size() / 2;
    double sum = 0;
    for (std::size_t i = 0; i < samples; ++i) {
      const auto value = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
      sum += double(value) * value;
    }
    const double ms = samples / 16.0;
    const bool loud = samples > 0 && std::sqrt(sum / samples) > 300;
    std::vector<std::string> events;
    if (loud) {
      quiet_ms = 0;
      loud_ms += ms;
      if (!speaking || loud_ms >= 300) {
        speaking = true;
        loud_ms = 0;
        events.push_back(json{{"type", "conversation.item.input_audio_transcription.delta"},
                              {"delta", std::string(" ") + words[next_word++ % 6]}}.dump());
      }
    } else if (speaking) {
      quiet_ms += ms;
      if (quiet_ms >= 600) {
        speaking = false;
        loud_ms = quiet_ms = 0;
        events.push_back(json{{"type", "conversation.item.input_audio_transcription.delta"}, {"delta", "."}}.dump());
        events.push_back(json{{"type", "conversation.item.input_audio_transcription.completed"}}.dump());
      }
    }
    for (const auto& event : events) {
      ws.text(true);
      ws.write(boost::asio::buffer(event), ec);
      if (ec) return;
    }
  }
}
#endif

// How the server answers: read once at start, shared by the connections.
struct Behaviour {
  std::chrono::steady_clock::time_point started;
  long unhealthy_ms = 0;
  std::string mode;
  long die_after = -1;
};

// Chat requests are answered one at a time, as by a server with one slot;
// every connection has its own thread, so an idle keep-alive connection
// never holds up another client.
std::mutex chat_lock;
long chat_requests = 0;

void serve_connection(int client, const Behaviour& behaviour) {
  const auto& [started, unhealthy_ms, mode, die_after] = behaviour;
  std::string buffer, head, body;
  bool handed_over = false;
  while (read_request(client, buffer, head, body)) {
    const std::string line = head.substr(0, head.find("\r\n"));
#ifdef FAKE_SPEECH_SERVER
    std::string lower_head = head;
    for (char& c : lower_head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower_head.find("upgrade: websocket") != std::string::npos) {
      std::thread(serve_realtime, client, head).detach();
      handed_over = true;
      break;
    }
#endif
    if (line.rfind("GET /health ", 0) == 0 || line.rfind("GET /ready ", 0) == 0) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - started)
                               .count();
      const bool healthy = mode != "never_healthy" && elapsed >= unhealthy_ms;
      answer(client, healthy ? 200 : 503, healthy ? R"({"status":"ok"})" : R"({"status":"loading"})");
      continue;
    }
    if (line.rfind("POST /v1/chat/completions ", 0) != 0) {
      answer(client, 404, R"({"error":"not found"})");
      continue;
    }
    std::scoped_lock serial(chat_lock);
    say("request: " + body);
    if (die_after >= 0 && chat_requests >= die_after) {
      say("dying as asked");
      std::exit(3);
    }
    ++chat_requests;
    const json request = json::parse(body, nullptr, false);
    const json kwargs = request.is_object() ? request.value("chat_template_kwargs", json::object())
                                            : json::object();
    const bool easy = kwargs.value("target_lang", "") == "ja(easy)";
    std::string source;
    if (request.is_object() && request.contains("messages") && !request["messages"].empty()) {
      source = request["messages"].back().value("content", "");
    }
    if (const long delay = std::atol(env("FAKE_ENGINE_DELAY_MS").c_str()); delay > 0) {
      ::usleep(static_cast<useconds_t>(delay) * 1000);
    }
    if (mode == "http500" || (mode == "fail_easy" && easy) ||
        source.find("[fail]") != std::string::npos) {
      answer(client, 500, R"({"error":{"code":500,"message":"model failed","type":"server_error"}})");
    } else if (mode == "not_json") {
      answer(client, 200, "not json at all");
    } else if (mode == "empty_content") {
      answer(client, 200, chat_reply(" \n"));
    } else {
      answer(client, 200, chat_reply(std::string(easy ? " やさしい:" : " 訳:") + source + "\n"));
    }
  }
  if (!handed_over) ::close(client);
}

}  // namespace

int main(int argc, char** argv) {
  say("argv: " + json(std::vector<std::string>(argv, argv + argc)).dump());
  char cwd[4096];
  say(std::string("cwd: ") + (::getcwd(cwd, sizeof cwd) ? cwd : "?"));
  const std::vector<std::string> got(argv + 1, argv + argc);
  if (got != expected_argv()) {
    refuse("unexpected command line " + json(got).dump() + ", expected " +
           json(expected_argv()).dump());
  }
  const std::string mode = env("FAKE_ENGINE_MODE");
  if (mode == "exit") refuse("exiting at once as asked");
  long die_after = -1;
  if (mode.rfind("die_after:", 0) == 0) die_after = std::atol(mode.c_str() + 10);

  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
#ifdef FAKE_SPEECH_SERVER
  address.sin_port = htons(17964);
#else
  address.sin_port = htons(17960);
#endif
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(server, 16) != 0) {
    refuse(std::string("cannot listen: ") + std::strerror(errno));
  }
  Behaviour behaviour{std::chrono::steady_clock::now(), std::atol(env("FAKE_ENGINE_UNHEALTHY_MS").c_str()), mode,
                      die_after};
  while (true) {
    const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::thread(serve_connection, client, std::cref(behaviour)).detach();
  }
}
