// Raw requests to a server on a loopback port, for tests that must send
// exactly the bytes they mean (malformed requests included).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/handles.h"

namespace ardevo::testing {

// Connects a socket made beforehand (by a test that has no descriptor to
// spare when it connects); false when nothing listens. Reads wait at most 30 s.
inline bool connect_socket_to_loopback(int fd, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  timeval limit{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return true;
}

// An empty handle when nothing listens. Reads wait at most 30 s.
inline UniqueFd connect_to_loopback(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connect_socket_to_loopback(fd.get(), port)) return UniqueFd();
  return fd;
}

inline void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Everything the server sends until it closes ("" when it closes unanswered),
// or "(still open)" when it neither answers nor closes for 30 s.
inline std::string read_until_closed(int fd) {
  std::string out;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return "(still open)";
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// Whether the server has closed the connection, without waiting.
inline bool closed_by_server(int fd) {
  char byte = 0;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// Sends the request and answers what came back, "(no connection)" when
// nothing listens.
inline std::string round_trip(std::uint16_t port, std::string_view request) {
  UniqueFd fd = connect_to_loopback(port);
  if (!fd) return "(no connection)";
  send_all(fd.get(), request);
  return read_until_closed(fd.get());
}

}  // namespace ardevo::testing
