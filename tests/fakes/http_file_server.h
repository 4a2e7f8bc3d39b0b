// A small HTTP/1.1 server on 127.0.0.1 with a random port, standing in for a
// download host. Each path answers as its route says: bytes with or without a
// Content-Length, a shorter body than announced, slow pieces, redirects, a
// number of failures before success. Every request is recorded.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ardevo::testing {

struct HttpRoute {
  int status = 200;
  std::string body{};
  // Send "Content-Length"; without it the body ends when the connection closes.
  bool announce_length = true;
  // Announce this length instead of the body's (a larger one gives a short body).
  std::optional<std::uint64_t> announced_length{};
  // For redirects: the "Location" header, sent as it is.
  std::string location{};
  std::vector<std::pair<std::string, std::string>> headers{};
  // Send the body in pieces of this size with a pause before each; 0 = at once.
  std::size_t piece_size = 0;
  std::chrono::milliseconds piece_pause{0};
  // After this many bytes of the body, send nothing more until the client
  // goes away or the server stops (a stalled transfer).
  std::optional<std::size_t> stall_after{};
  // The first `fail_times` requests of this path answer `fail_status` instead.
  int fail_times = 0;
  int fail_status = 500;
};

struct HttpRequest {
  std::string method;
  std::string target;  // as sent, query included
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::chrono::steady_clock::time_point received_at;

  std::string header(std::string_view name) const;  // "" when absent
};

class HttpFileServer {
 public:
  HttpFileServer();  // starts listening at once
  ~HttpFileServer();  // stops and waits for open connections
  HttpFileServer(const HttpFileServer&) = delete;
  HttpFileServer& operator=(const HttpFileServer&) = delete;

  // Routes are matched on the target's path (the query is ignored). Unknown
  // paths answer 404. May be called while the server runs.
  void serve(std::string path, HttpRoute route);

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path) const;

  std::vector<HttpRequest> requests() const;
  std::vector<HttpRequest> requests_for(std::string_view path) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ardevo::testing
