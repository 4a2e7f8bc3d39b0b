/*
 * Runs a loopback HTTP server whose shared State holds the listening socket, a wake pipe, the
 * routes and every recorded request. The constructor binds to a port the kernel picks and starts
 * an acceptor thread. That thread polls the listener and the wake pipe and hands each accepted
 * client to its own thread. A connection thread reads one request, records it, chooses the route,
 * a counted failure or a 404, sends the head and body as the route says, and closes. The
 * destructor sets `stopping`, wakes every waiter and joins the acceptor before the connection
 * threads. `lock` guards routes, failure counts and requests, and `threads_lock` guards the thread
 * list.
 */
#include "fakes/http_file_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ardevo::testing {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps bytes above 0x7F from reaching std::tolower as negative
  // values.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // Trailing '\r' is also cut because lines are split on '\n' only, so "  text/plain\r" becomes
  // "text/plain".
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

const char* reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // An unlisted code still gets a reason phrase, so the status line keeps its three parts.
    default: return "Status";
  }
}

// Move-only owner of a descriptor, where -1 means empty; a move leaves the source at -1 so only
// one owner closes it.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a write to a departed client fail with an error instead of raising
    // SIGPIPE in the test process.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  // Stored header names are lower-cased, so the lookup name is lower-cased too.
  auto found = headers.find(lower(name));
  return found == headers.end() ? std::string() : found->second;
}

struct HttpFileServer::State {
  Fd listener;
  Fd wake_read;
  Fd wake_write;
  std::uint16_t port = 0;
  // Loops read this without the lock, but the destructor sets it under `lock` so the predicate in
  // pause_or_stop cannot miss the notify.
  std::atomic<bool> stopping{false};

  mutable std::mutex lock;
  std::condition_variable stop_signal;
  std::map<std::string, HttpRoute> routes;
  std::map<std::string, int> failures_served;
  std::vector<HttpRequest> requests;

  std::mutex threads_lock;
  std::vector<std::thread> connections;
  std::thread acceptor;

  void accept_loop() {
    for (;;) {
      pollfd fds[2] = {{listener.get(), POLLIN, 0}, {wake_read.get(), POLLIN, 0}};
      // A failed poll, such as one interrupted by a signal, is simply retried.
      if (::poll(fds, 2, -1) < 0) continue;
      if (stopping || (fds[1].revents & POLLIN)) return;
      if (!(fds[0].revents & POLLIN)) continue;
      const int client = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::scoped_lock guard(threads_lock);
      // Each connection thread owns its client descriptor and stays in `connections` until the
      // destructor joins it.
      connections.emplace_back([this, client] { serve_connection(Fd(client)); });
    }
  }

  // Reads one request; false when the peer closed or sent garbage.
  static bool read_request(int fd, HttpRequest& request) {
    std::string data;
    char buffer[4096];
    std::size_t header_end;
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(got));
      // A head larger than 1 MiB (1048576 bytes) without a blank line is rejected.
      if (data.size() > 1 << 20) return false;
    }
    std::istringstream head(data.substr(0, header_end));
    std::string line;
    std::getline(head, line);
    std::istringstream request_line(line);
    // Only the method and target are read, and the HTTP version is ignored.
    request_line >> request.method >> request.target;
    while (std::getline(head, line)) {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      // A repeated header keeps its last value.
      request.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
    }
    // Bytes read past the blank line already belong to the body, and any surplus beyond
    // Content-Length is kept.
    request.body = data.substr(header_end + 4);
    std::size_t wanted = 0;
    if (auto length = request.headers.find("content-length"); length != request.headers.end()) {
      wanted = std::stoul(length->second);
    }
    while (request.body.size() < wanted) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      request.body.append(buffer, static_cast<std::size_t>(got));
    }
    request.received_at = std::chrono::steady_clock::now();
    return true;
  }

  // Waits for `pause`, or less when the server stops; true when stopping.
  bool pause_or_stop(std::chrono::milliseconds pause) {
    std::unique_lock guard(lock);
    // wait_for returns the predicate's value, so true means `stopping` was seen before the pause
    // ran out.
    return stop_signal.wait_for(guard, pause, [this] { return stopping.load(); });
  }

  void serve_connection(Fd client) {
    HttpRequest request;
    if (!read_request(client.get(), request)) return;
    // The query is stripped before matching, so "/a.bin?x=1" matches the route "/a.bin".
    const std::string path = request.target.substr(0, request.target.find('?'));

    HttpRoute route;
    bool found = false;
    {
      std::scoped_lock guard(lock);
      // The request is recorded before lookup, so requests answered 404 also appear in requests().
      requests.push_back(request);
      if (auto it = routes.find(path); it != routes.end()) {
        route = it->second;
        found = true;
        // The count is kept per path. With fail_times 2, requests one and two get fail_status with
        // the body "failure" and no Location or extra headers, and the third gets the real route.
        int& served = failures_served[path];
        if (served < route.fail_times) {
          ++served;
          route = HttpRoute{.status = route.fail_status, .body = "failure"};
        }
      }
    }
    if (!found) route = HttpRoute{.status = 404, .body = "not found"};

    std::ostringstream head;
    head << "HTTP/1.1 " << route.status << ' ' << reason_of(route.status) << "\r\n";
    head << "Connection: close\r\n";
    if (!route.location.empty()) head << "Location: " << route.location << "\r\n";
    for (const auto& [name, value] : route.headers) head << name << ": " << value << "\r\n";
    if (route.announce_length) {
      // An announced length above the body size makes the client see a short body followed by a
      // close.
      head << "Content-Length: " << route.announced_length.value_or(route.body.size()) << "\r\n";
    }
    head << "\r\n";
    if (!send_all(client.get(), head.str())) return;
    // HEAD still gets the Content-Length of the body it would have received.
    if (request.method == "HEAD") return;

    std::string_view body = route.body;
    if (route.stall_after) {
      if (!send_all(client.get(), body.substr(0, *route.stall_after))) return;
      // Hold the connection open until the client leaves or the server stops.
      char drain[256];
      while (!stopping) {
        pollfd fds{client.get(), POLLIN, 0};
        // Polling every 50 ms lets a stalled connection notice `stopping` soon after the
        // destructor sets it.
        const int ready = ::poll(&fds, 1, 50);
        if (ready > 0 && ::recv(client.get(), drain, sizeof drain, 0) <= 0) return;
      }
      return;
    }
    // With a 10-byte body and piece_size 4, the pieces are 4, 4 and 2 bytes, each after
    // piece_pause.
    const std::size_t piece = route.piece_size == 0 ? body.size() : route.piece_size;
    while (!body.empty()) {
      if (route.piece_pause.count() > 0 && pause_or_stop(route.piece_pause)) return;
      const auto part = body.substr(0, piece);
      if (!send_all(client.get(), part)) return;
      body.remove_prefix(part.size());
    }
    ::shutdown(client.get(), SHUT_WR);
    // Let the client read everything before the socket goes away.
    char drain[256];
    pollfd fds{client.get(), POLLIN, 0};
    // The 2 s timeout bounds the wait when the client neither sends nor closes.
    while (::poll(&fds, 1, 2000) > 0 && ::recv(client.get(), drain, sizeof drain, 0) > 0) {
    }
  }
};

HttpFileServer::HttpFileServer() : state_(std::make_shared<State>()) {
  state_->listener = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (state_->listener.get() < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel for a free port, and getsockname below reads back the one it chose.
  address.sin_port = 0;
  if (::bind(state_->listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(state_->listener.get(), 64) != 0) {
    throw std::runtime_error("bind/listen failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(state_->listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
  state_->port = ntohs(address.sin_port);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  state_->wake_read = Fd(pipe_fds[0]);
  state_->wake_write = Fd(pipe_fds[1]);
  // The raw pointer stays valid because the destructor joins this thread before state_ is
  // released.
  state_->acceptor = std::thread([state = state_.get()] { state->accept_loop(); });
}

HttpFileServer::~HttpFileServer() {
  {
    std::scoped_lock guard(state_->lock);
    state_->stopping = true;
  }
  state_->stop_signal.notify_all();
  const char wake = 1;
  (void)!::write(state_->wake_write.get(), &wake, 1);
  state_->acceptor.join();
  std::vector<std::thread> connections;
  {
    std::scoped_lock guard(state_->threads_lock);
    // The acceptor is already joined, so no new thread can be appended after this swap.
    connections.swap(state_->connections);
  }
  for (auto& connection : connections) connection.join();
}

void HttpFileServer::serve(std::string path, HttpRoute route) {
  std::scoped_lock guard(state_->lock);
  // Replacing a route leaves its failures_served count as it was.
  state_->routes[std::move(path)] = std::move(route);
}

std::uint16_t HttpFileServer::port() const { return state_->port; }

std::string HttpFileServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

std::vector<HttpRequest> HttpFileServer::requests() const {
  std::scoped_lock guard(state_->lock);
  // Returns a copy taken under the lock, so callers can read it while connections keep recording.
  return state_->requests;
}

std::vector<HttpRequest> HttpFileServer::requests_for(std::string_view path) const {
  std::vector<HttpRequest> matching;
  for (auto& request : requests()) {
    if (request.target.substr(0, request.target.find('?')) == path) matching.push_back(request);
  }
  return matching;
}

}  // namespace ardevo::testing
