/*
 * Finds the user ids owning TCP sockets by reading the kernel's /proc/net/tcp and /proc/net/tcp6
 * text. Each table is split into lines and whitespace-separated fields, and every row whose uid
 * field is numeric is handed to a per-query filter. The filters compare the hex address words and
 * ports of a row with the wanted ones. The public lookups run the same filter over both tables and
 * join the owners, failing only when neither file can be read.
 */
#include "platform/tcp_listeners.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace ardevo {
namespace {

// Compared as exact text, so the two-character upper-case form must match the table's.
constexpr std::string_view LISTEN_STATE = "0A";
constexpr std::string_view TIME_WAIT_STATE = "06";

// The kernel prints each 32-bit word of an address as it lies in memory, read
// as a native number; parsing it back gives the same bytes on any host.
std::optional<std::uint32_t> read_word(std::string_view hex) {
  // The whole piece must be hex digits: an empty piece or a trailing character gives nullopt.
  std::uint32_t word = 0;
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), word, 16);
  if (error != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
  return word;
}

template <std::size_t N>
bool address_is(std::string_view hex, const std::array<std::uint32_t, N>& words) {
  // Each word takes exactly 8 hex characters, so an IPv4 address is 8 long and an IPv6 one 32.
  if (hex.size() != 8 * N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    const auto word = read_word(hex.substr(8 * i, 8));
    if (!word || *word != words[i]) return false;
  }
  return true;
}

// Whether a listener bound to this address takes connections to 127.0.0.1.
bool reaches_loopback(std::string_view hex, SocketTableKind kind) {
  // htonl yields the number whose memory bytes are in network order, the same form read_word gives
  // back; on a little-endian host the table's "0100007F" and htonl(INADDR_LOOPBACK) are both
  // 0x0100007F.
  const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
  const std::uint32_t any = htonl(INADDR_ANY);
  if (kind == SocketTableKind::ipv4) {
    return address_is<1>(hex, {loopback}) || address_is<1>(hex, {any});
  }
  const std::uint32_t mapped = htonl(0x0000FFFF);
  return address_is<4>(hex, {0, 0, 0, 0}) || address_is<4>(hex, {0, 0, mapped, loopback}) ||
         address_is<4>(hex, {0, 0, mapped, any});
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (true) {
    // Runs of spaces and tabs count as one separator, so a row's leading indentation yields no
    // empty field; the min clamps npos at the end of the line.
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return fields;
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
}

// One socket of a table: its two ends as written, its state and its owner.
struct TableRow {
  std::string_view local;
  std::string_view remote;
  std::string_view state;
  uid_t uid = 0;
};

// Calls `visit` for every well-formed row; the heading line is not one.
template <typename Visit>
void for_each_row(std::string_view table, Visit visit) {
  while (!table.empty()) {
    // A last line without '\n' is still read, and the clamp on remove_prefix ends the loop after
    // it.
    const std::size_t line_end = std::min(table.find('\n'), table.size());
    const auto fields = fields_of(table.substr(0, line_end));
    table.remove_prefix(std::min(line_end + 1, table.size()));
    // sl, local address:port, remote address:port, state, queues, timer,
    // retransmits, uid, ...
    if (fields.size() < 8) continue;
    uid_t uid = 0;
    // The uid is decimal and must fill the whole field; a line whose eighth field is not a number,
    // like the heading, is skipped.
    const auto [end, error] = std::from_chars(fields[7].data(), fields[7].data() + fields[7].size(), uid);
    if (error != std::errc() || end != fields[7].data() + fields[7].size()) continue;
    visit(TableRow{fields[1], fields[2], fields[3], uid});
  }
}

// "<address>:<port>" as the table writes it, in the TcpEndpoint form.
std::optional<TcpEndpoint> read_endpoint(std::string_view text, SocketTableKind kind) {
  // The port after the colon is hex: "0100007F:0277" is port 631.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto port = read_word(text.substr(colon + 1));
  if (!port || *port > 0xFFFF) return std::nullopt;
  const std::string_view hex = text.substr(0, colon);
  const std::size_t words = kind == SocketTableKind::ipv4 ? 1 : 4;
  if (hex.size() != 8 * words) return std::nullopt;
  TcpEndpoint endpoint;
  endpoint.port = static_cast<std::uint16_t>(*port);
  // An IPv4 row is stored in mapped form (bytes 10 and 11 set to 0xFF, the address in bytes 12 to
  // 15), the layout both tcp_endpoint_from overloads build, so == can compare them.
  const std::size_t first = kind == SocketTableKind::ipv4 ? 12 : 0;
  if (kind == SocketTableKind::ipv4) endpoint.address[10] = endpoint.address[11] = 0xFF;
  for (std::size_t i = 0; i < words; ++i) {
    const auto word = read_word(hex.substr(8 * i, 8));
    if (!word) return std::nullopt;
    // The word's memory bytes are the address bytes in network order, so copying them keeps the
    // address in order.
    std::memcpy(endpoint.address.data() + first + 4 * i, &*word, 4);
  }
  return endpoint;
}

// An unopenable file or a read error gives nullopt; an empty file gives an empty string and so no
// rows.
std::optional<std::string> read_table(const char* path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return std::nullopt;
  return text;
}

// The owners that `find` picks from both tables of the kernel.
template <typename Find>
std::expected<std::vector<uid_t>, std::string> owners_in_both_tables(Find find) {
  const auto ipv4 = read_table("/proc/net/tcp");
  const auto ipv6 = read_table("/proc/net/tcp6");
  // One readable table is enough; IPv4 owners come first, then IPv6 ones.
  if (!ipv4 && !ipv6) return std::unexpected(std::string("the kernel's socket tables cannot be read"));
  std::vector<uid_t> owners;
  if (ipv4) owners = find(*ipv4, SocketTableKind::ipv4);
  if (ipv6) {
    const auto more = find(*ipv6, SocketTableKind::ipv6);
    owners.insert(owners.end(), more.begin(), more.end());
  }
  return owners;
}

}  // namespace

std::vector<uid_t> loopback_listener_owners_in(std::string_view table, SocketTableKind kind,
                                               std::uint16_t port) {
  std::vector<uid_t> owners;
  for_each_row(table, [&](const TableRow& row) {
    // Only listening rows count and the remote end is ignored; the port is compared as a number,
    // so "1F90" matches 8080.
    if (row.state != LISTEN_STATE) return;
    const std::size_t colon = row.local.find(':');
    if (colon == std::string_view::npos) return;
    const auto local_port = read_word(row.local.substr(colon + 1));
    if (!local_port || *local_port != port || !reaches_loopback(row.local.substr(0, colon), kind)) return;
    owners.push_back(row.uid);
  });
  return owners;
}

std::expected<std::vector<uid_t>, std::string> loopback_listener_owners(std::uint16_t port) {
  return owners_in_both_tables(
      [port](std::string_view table, SocketTableKind kind) { return loopback_listener_owners_in(table, kind, port); });
}

// Both families end in the 16-byte mapped layout with the port turned to host order; any other
// family gives nullopt.
std::optional<TcpEndpoint> tcp_endpoint_from(const sockaddr_storage& address) {
  TcpEndpoint endpoint;
  if (address.ss_family == AF_INET) {
    const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
    endpoint.address[10] = endpoint.address[11] = 0xFF;
    std::memcpy(endpoint.address.data() + 12, &ipv4.sin_addr, 4);
    endpoint.port = ntohs(ipv4.sin_port);
    return endpoint;
  }
  if (address.ss_family == AF_INET6) {
    const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address);
    std::memcpy(endpoint.address.data(), &ipv6.sin6_addr, 16);
    endpoint.port = ntohs(ipv6.sin6_port);
    return endpoint;
  }
  return std::nullopt;
}

std::optional<TcpEndpoint> tcp_endpoint_from(const std::string& address, long port) {
  // A port outside 0 to 65535, such as -1 or 70000, gives nullopt.
  if (port < 0 || port > 0xFFFF) return std::nullopt;
  TcpEndpoint endpoint;
  endpoint.port = static_cast<std::uint16_t>(port);
  if (::inet_pton(AF_INET, address.c_str(), endpoint.address.data() + 12) == 1) {
    endpoint.address[10] = endpoint.address[11] = 0xFF;
    return endpoint;
  }
  if (::inet_pton(AF_INET6, address.c_str(), endpoint.address.data()) == 1) return endpoint;
  return std::nullopt;
}

std::vector<uid_t> tcp_socket_owners_in(std::string_view table, SocketTableKind kind,
                                        const TcpEndpoint& local, const TcpEndpoint& remote) {
  std::vector<uid_t> owners;
  for_each_row(table, [&](const TableRow& row) {
    // Every state but time-wait counts, listening included, when both ends match exactly; a
    // listener's remote end reads as all zeros with port 0.
    if (row.state == TIME_WAIT_STATE) return;
    if (read_endpoint(row.local, kind) == local && read_endpoint(row.remote, kind) == remote) {
      owners.push_back(row.uid);
    }
  });
  return owners;
}

std::expected<std::vector<uid_t>, std::string> tcp_socket_owners(const TcpEndpoint& local,
                                                                 const TcpEndpoint& remote) {
  // local and remote are captured by reference; the lambda runs only within this call.
  return owners_in_both_tables([&](std::string_view table, SocketTableKind kind) {
    return tcp_socket_owners_in(table, kind, local, remote);
  });
}

}  // namespace ardevo
