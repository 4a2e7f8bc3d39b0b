// Who listens on a loopback TCP port, read from the kernel's socket tables
// (/proc/net/tcp and /proc/net/tcp6): a local server that another user runs
// must not be taken for one of ours.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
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

}  // namespace ardevo
