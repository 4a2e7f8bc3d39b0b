// Who owns a loopback TCP socket, read from the kernel's socket tables
// (/proc/net/tcp and /proc/net/tcp6): a local server that another user runs
// must not be taken for one of ours. Both the listeners on a port and the
// server end of a connection already made can be looked up.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardevo {

// The user ids owning the listening sockets that a connection to
// 127.0.0.1:<port> could reach: bound to 127.0.0.1 or to any address, over
// IPv4 or IPv6 (IPv4-mapped or any). Fails when neither table can be read.
std::expected<std::vector<uid_t>, std::string> loopback_listener_owners(std::uint16_t port);

enum class SocketTableKind { ipv4, ipv6 };

// The same from the text of one table, as the kernel writes it.
std::vector<uid_t> loopback_listener_owners_in(std::string_view table, SocketTableKind kind,
                                               std::uint16_t port);

// One end of a TCP connection. An IPv4 address is kept in its IPv4-mapped
// IPv6 form, the form in which a dual-stack socket shows it.
struct TcpEndpoint {
  std::array<std::uint8_t, 16> address{};
  std::uint16_t port = 0;
  bool operator==(const TcpEndpoint&) const = default;
};

std::optional<TcpEndpoint> tcp_endpoint_from(const sockaddr_storage& address);
// From an address as text ("127.0.0.1", "::1") and a port.
std::optional<TcpEndpoint> tcp_endpoint_from(const std::string& address, long port);

// The user ids owning the sockets whose own end is `local` and whose far end
// is `remote`, over IPv4 and IPv6. For the server end of a connection this is
// the socket its server accepted (or will accept), owned as its listener is.
// Time-wait remnants, which belong to no one, are left out. Fails when
// neither table can be read.
std::expected<std::vector<uid_t>, std::string> tcp_socket_owners(const TcpEndpoint& local,
                                                                 const TcpEndpoint& remote);

// The same from the text of one table.
std::vector<uid_t> tcp_socket_owners_in(std::string_view table, SocketTableKind kind,
                                        const TcpEndpoint& local, const TcpEndpoint& remote);

}  // namespace ardevo
