/*
 * Runs a loopback WebSocket fake on its own Asio thread. The constructor arms an accept loop and
 * starts a thread running the io_context, and every later step happens in handlers on that thread.
 * Each accepted socket replaces the previous stream. Its upgrade request is read by hand and
 * recorded, then either refused with 404 or upgraded; after that a read loop records every frame
 * until the connection ends and accept runs again. Public senders post work to the io thread,
 * where a queue writes one message at a time, while recorded data sits behind a mutex and
 * condition variable that test threads copy or wait on.
 */
#include "fakes/realtime_speech_server.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace ardevo::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Handlers capture shared_from_this, so this state stays alive while any of them is pending.
struct FakeSpeechServer::State : std::enable_shared_from_this<FakeSpeechServer::State> {
  // Binding to port 0 lets the kernel pick a free port; port() reads it back from the acceptor.
  explicit State(Mode mode_) : mode(mode_), acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}

  Mode mode;
  asio::io_context io;
  tcp::acceptor acceptor;
  // The current connection: null before the first accept, and replaced on each later one.
  std::unique_ptr<websocket::stream<tcp::socket>> ws;
  // Ended connections, kept until the end so that no late handler touches a
  // destroyed stream.
  std::vector<std::unique_ptr<websocket::stream<tcp::socket>>> retired;
  // In stall mode accepted sockets are held open here and never read, so the client sees a
  // connected peer that never answers.
  std::vector<tcp::socket> stalled;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  // Filled by send_text and send_binary; while writing is true, the front entry is the one being
  // written.
  std::deque<std::pair<bool, std::string>> outgoing;  // (text, data)
  bool writing = false;
  // Set by pause_reading and never reset; read() then returns without arming another read.
  bool reading_paused = false;
  std::thread thread;

  // Guards the fields below, which test threads read; changed is notified after frames, upgraded
  // or close_received change.
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::string request_line;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<Frame> frames;
  bool upgraded = false;
  bool close_received = false;

  // Arms one accept. Stall mode re-arms it at once; the other modes re-arm it only after a 404 is
  // sent or the connection's read loop ends. An accept error stops accepting for good.
  void accept() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      if (self->mode == Mode::stall) {
        self->stalled.push_back(std::move(socket));
        self->accept();
        return;
      }
      // Events go out as they are scripted: with Nagle's algorithm a second
      // event waits for the client's delayed ACK of the first, up to 40 ms.
      socket.set_option(tcp::no_delay(true), ec);
      // One speaking connection at a time: the client makes one per attempt.
      if (self->ws) self->retired.push_back(std::move(self->ws));
      self->ws = std::make_unique<websocket::stream<tcp::socket>>(std::move(socket));
      // Per-connection state starts fresh: messages queued for the old connection are dropped, and
      // writing is cleared so the next send starts a write on the new stream.
      self->buffer.clear();
      self->request = {};
      self->outgoing.clear();
      self->writing = false;
      // The upgrade request is read on the raw socket, not by async_accept, so it can be recorded
      // and, in refuse mode, answered with plain HTTP.
      http::async_read(self->ws->next_layer(), self->buffer, self->request,
                       [self](beast::error_code ec, std::size_t) { self->on_request(ec); });
    });
  }

  void on_request(beast::error_code ec) {
    if (ec) return;
    {
      std::scoped_lock guard(lock);
      // The version is always written as HTTP/1.1, whatever the client sent; a GET of /stream?x=1
      // gives "GET /stream?x=1 HTTP/1.1".
      request_line = std::string(request.method_string()) + " " + std::string(request.target()) + " HTTP/1.1";
      headers.clear();
      for (const auto& field : request) {
        headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      }
    }
    if (mode == Mode::refuse_not_found) {
      // 11 is HTTP/1.1 in Beast's version encoding. The handler holds the shared_ptr so the
      // response outlives the async write.
      auto response = std::make_shared<http::response<http::string_body>>(http::status::not_found, 11);
      response->body() = "no such endpoint";
      response->prepare_payload();
      http::async_write(ws->next_layer(), *response, [self = shared_from_this(), response](beast::error_code, std::size_t) {
        beast::error_code ignored;
        // After the 404 the socket is shut down and a new accept is armed, so a client that
        // retries meets the same refusal.
        self->ws->next_layer().shutdown(tcp::socket::shutdown_both, ignored);
        self->accept();
      });
      return;
    }
    // Tests fill the client's queue with far more audio than Beast's 16 MB
    // message default; a fake that refused such a frame would close the
    // connection before the test's own pause takes effect.
    ws->read_message_max(0);
    // Passing the request already read lets Beast answer the upgrade without reading from the
    // socket again.
    ws->async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      {
        std::scoped_lock guard(self->lock);
        // Never reset, so it stays true across later connections.
        self->upgraded = true;
      }
      self->changed.notify_all();
      self->read();
    });
  }

  void read() {
    // Once paused, no read is pending: the client's frames pile up in the socket buffers, a close
    // from it is never seen, and this connection never re-arms accept.
    if (reading_paused) return;
    // Each message is read whole into buffer, cleared first so messages do not run together.
    buffer.clear();
    ws->async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        // Only a clean WebSocket close sets close_received; any other error just ends the loop.
        if (ec == websocket::error::closed) {
          std::scoped_lock guard(self->lock);
          self->close_received = true;
        }
        self->changed.notify_all();
        // The client may connect again.
        self->accept();
        return;
      }
      {
        std::scoped_lock guard(self->lock);
        // got_text reports whether the message just read was text or binary.
        self->frames.push_back({self->ws->got_text(), beast::buffers_to_string(self->buffer.data()),
                                std::chrono::steady_clock::now()});
      }
      self->changed.notify_all();
      self->read();
    });
  }

  // A Beast stream allows one pending write, so this returns early while one is pending, while the
  // queue is empty, or before the first connection; each completion starts the next.
  void write_next() {
    if (writing || outgoing.empty() || !ws) return;
    writing = true;
    // text() sets the frame type for the next write, so it must come before async_write for each
    // message.
    ws->text(outgoing.front().first);
    ws->async_write(asio::buffer(outgoing.front().second), [self = shared_from_this()](beast::error_code, std::size_t) {
      // The message is popped whether or not the write succeeded.
      self->writing = false;
      self->outgoing.pop_front();
      self->write_next();
    });
  }
};

// accept is armed before the thread starts, so the io_context has work and run() does not return
// at once.
FakeSpeechServer::FakeSpeechServer(Mode mode) : state_(std::make_shared<State>(mode)) {
  state_->accept();
  state_->thread = std::thread([state = state_] { state->io.run(); });
}

FakeSpeechServer::~FakeSpeechServer() {
  // stop makes run() return without running the handlers still pending, so join can finish.
  state_->io.stop();
  state_->thread.join();
}

std::uint16_t FakeSpeechServer::port() const { return state_->acceptor.local_endpoint().port(); }

std::string FakeSpeechServer::request_line() const {
  std::scoped_lock guard(state_->lock);
  return state_->request_line;
}

std::vector<std::pair<std::string, std::string>> FakeSpeechServer::request_headers() const {
  std::scoped_lock guard(state_->lock);
  return state_->headers;
}

std::vector<FakeSpeechServer::Frame> FakeSpeechServer::frames() const {
  std::scoped_lock guard(state_->lock);
  return state_->frames;
}

bool FakeSpeechServer::close_received() const {
  std::scoped_lock guard(state_->lock);
  return state_->close_received;
}

// ready is checked once at the start and again after each notify, always under the lock; the
// result is false if the limit passes first. Because the lock is held, ready must not call back
// into the server.
bool FakeSpeechServer::wait_for(const std::function<bool(const std::vector<Frame>&)>& ready,
                                std::chrono::milliseconds limit) const {
  std::unique_lock guard(state_->lock);
  return state_->changed.wait_for(guard, limit, [&] { return ready(state_->frames); });
}

bool FakeSpeechServer::wait_upgraded(std::chrono::milliseconds limit) const {
  std::unique_lock guard(state_->lock);
  return state_->changed.wait_for(guard, limit, [&] { return state_->upgraded; });
}

bool FakeSpeechServer::wait_close_received(std::chrono::milliseconds limit) const {
  std::unique_lock guard(state_->lock);
  return state_->changed.wait_for(guard, limit, [&] { return state_->close_received; });
}

void FakeSpeechServer::pause_reading() {
  // The flag is set on the io thread, so a read already pending still completes once, and its
  // frame is recorded before read() sees the flag.
  asio::post(state_->io, [state = state_] { state->reading_paused = true; });
}

void FakeSpeechServer::send_text(std::string text) {
  // Posting keeps outgoing and writing touched only by the io thread.
  asio::post(state_->io, [state = state_, text = std::move(text)]() mutable {
    state->outgoing.emplace_back(true, std::move(text));
    state->write_next();
  });
}

void FakeSpeechServer::send_binary(std::string bytes) {
  asio::post(state_->io, [state = state_, bytes = std::move(bytes)]() mutable {
    state->outgoing.emplace_back(false, std::move(bytes));
    state->write_next();
  });
}

void FakeSpeechServer::send_close() {
  asio::post(state_->io, [state = state_] {
    // Does nothing before the first connection; the result of the close is ignored.
    if (state->ws) state->ws->async_close(websocket::close_code::normal, [state](beast::error_code) {});
  });
}

void FakeSpeechServer::cut_frame_and_close() {
  asio::post(state_->io, [state = state_] {
    if (!state->ws) return;
    // FIN text frame, unmasked, 100 bytes announced, 3 sent.
    static const char partial[] = {char(0x81), char(100), 'a', 'b', 'c'};
    beast::error_code ec;
    // Writes straight to the TCP socket, bypassing the WebSocket layer, then shuts it down and
    // closes it. The pending read then fails, and the read loop re-arms accept.
    asio::write(state->ws->next_layer(), asio::buffer(partial, sizeof partial), ec);
    state->ws->next_layer().shutdown(tcp::socket::shutdown_both, ec);
    state->ws->next_layer().close(ec);
  });
}

}  // namespace ardevo::testing
