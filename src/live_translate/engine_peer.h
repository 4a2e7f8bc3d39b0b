// Every connection to an engine server must reach a server of this user: a
// program of another user listening on the port (before ours, or after a
// check of the port) would receive the texts, and its answers would be
// shown. So the server end of each connection actually made is looked up in
// the kernel's socket tables, before the first byte is sent on it.
#pragma once

#include <curl/curl.h>
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "platform/tcp_listeners.h"

namespace ardevo {

// Passes when every socket at the server end of the connection from `ours`
// to `server` belongs to `owner`; otherwise (none found, another owner, the
// tables unreadable) fails with the port-taken message.
std::expected<void, std::string> check_engine_peer(const TcpEndpoint& ours, const TcpEndpoint& server,
                                                   uid_t owner);
// The same for a connected socket to the server's `port`.
std::expected<void, std::string> check_engine_peer(int fd, std::uint16_t port, uid_t owner);

// Makes a libcurl handle check each new connection the same way, once it is
// made and before the request goes out on it; a refused connection fails the
// transfer with CURLE_ABORTED_BY_CALLBACK. The guard must outlive the
// handle's transfers and stay where it is.
class EnginePeerGuard {
 public:
  explicit EnginePeerGuard(uid_t owner) : owner_(owner) {}
  EnginePeerGuard(const EnginePeerGuard&) = delete;
  EnginePeerGuard& operator=(const EnginePeerGuard&) = delete;

  void attach(CURL* curl);
  // Why the last transfer was refused, if it was; cleared by the call.
  std::optional<std::string> take_refusal();

 private:
  static int on_new_socket(void* guard, curl_socket_t fd, curlsocktype purpose);
  static int before_request(void* guard, char* server_ip, char* local_ip, int server_port, int local_port);

  uid_t owner_;
  bool fresh_ = false;  // a socket was made since the last request
  // The connection checked last; a reused one passes without a new look-up.
  std::optional<std::pair<TcpEndpoint, TcpEndpoint>> checked_;
  std::optional<std::string> refusal_;
};

}  // namespace ardevo
