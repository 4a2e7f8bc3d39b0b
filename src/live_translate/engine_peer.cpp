/*
 * Checks that the far end of a connection to an engine server belongs to an expected user, and
 * hooks that check into libcurl. The endpoint overload of check_engine_peer asks tcp_socket_owners
 * for the sockets at the server end. The descriptor overload first reads both endpoints from the
 * socket. EnginePeerGuard's socket callback marks each new connection, and its pre-request
 * callback checks it before the request goes out. It remembers the last passing connection so a
 * reused one is not looked up again, and it stores a refusal for take_refusal.
 */
#include "live_translate/engine_peer.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include "live_translate/translate_messages.h"

namespace ardevo {
namespace {

namespace msg = translate_messages;

std::string port_taken(std::uint16_t port) { return msg::text(msg::PORT_TAKEN, std::to_string(port)); }

}  // namespace

std::expected<void, std::string> check_engine_peer(const TcpEndpoint& ours, const TcpEndpoint& server,
                                                   uid_t owner) {
  // The server end lists the connection the other way round: its own end
  // is the server's address.
  const auto owners = tcp_socket_owners(server, ours);
  // Owners that cannot be read, an empty list, or one foreign socket among several all refuse.
  if (!owners || owners->empty() ||
      !std::all_of(owners->begin(), owners->end(), [owner](uid_t uid) { return uid == owner; })) {
    return std::unexpected(port_taken(server.port));
  }
  return {};
}

std::expected<void, std::string> check_engine_peer(int fd, std::uint16_t port, uid_t owner) {
  sockaddr_storage local{};
  sockaddr_storage peer{};
  socklen_t local_length = sizeof local;
  socklen_t peer_length = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) {
    return std::unexpected(port_taken(port));
  }
  const auto ours = tcp_endpoint_from(local);
  const auto server = tcp_endpoint_from(peer);
  if (!ours || !server) return std::unexpected(port_taken(port));
  return check_engine_peer(*ours, *server, owner);
}

void EnginePeerGuard::attach(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &EnginePeerGuard::on_new_socket);
  curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, this);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &EnginePeerGuard::before_request);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
}

std::optional<std::string> EnginePeerGuard::take_refusal() { return std::exchange(refusal_, std::nullopt); }

int EnginePeerGuard::on_new_socket(void* guard, curl_socket_t, curlsocktype) {
  static_cast<EnginePeerGuard*>(guard)->fresh_ = true;
  return CURL_SOCKOPT_OK;
}

int EnginePeerGuard::before_request(void* data, char* server_ip, char* local_ip, int server_port,
                                    int local_port) {
  auto& guard = *static_cast<EnginePeerGuard*>(data);
  // Clearing the mark here makes later requests on the same socket count as reused.
  const bool fresh = std::exchange(guard.fresh_, false);
  const auto ours = tcp_endpoint_from(local_ip ? local_ip : "", local_port);
  const auto server = tcp_endpoint_from(server_ip ? server_ip : "", server_port);
  if (!ours || !server) {
    // The clamp keeps a bad port inside 16 bits for the message.
    guard.refusal_ = port_taken(static_cast<std::uint16_t>(std::clamp(server_port, 0, 0xFFFF)));
    return CURL_PREREQFUNC_ABORT;
  }
  const std::pair connection{*ours, *server};
  if (!fresh && guard.checked_ == connection) return CURL_PREREQFUNC_OK;
  if (auto checked = check_engine_peer(*ours, *server, guard.owner_); !checked) {
    guard.refusal_ = std::move(checked.error());
    // Forgetting the connection forces a fresh look-up on the next request.
    guard.checked_.reset();
    return CURL_PREREQFUNC_ABORT;
  }
  guard.checked_ = connection;
  return CURL_PREREQFUNC_OK;
}

}  // namespace ardevo
