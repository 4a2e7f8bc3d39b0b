#include "platform/tcp_listeners.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>

namespace ardevo {
namespace {

constexpr std::string_view LISTEN_STATE = "0A";

// The kernel prints each 32-bit word of an address as it lies in memory, read
// as a native number; parsing it back gives the same bytes on any host.
std::optional<std::uint32_t> read_word(std::string_view hex) {
  std::uint32_t word = 0;
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), word, 16);
  if (error != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
  return word;
}

template <std::size_t N>
bool address_is(std::string_view hex, const std::array<std::uint32_t, N>& words) {
  if (hex.size() != 8 * N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    const auto word = read_word(hex.substr(8 * i, 8));
    if (!word || *word != words[i]) return false;
  }
  return true;
}

// Whether a listener bound to this address takes connections to 127.0.0.1.
bool reaches_loopback(std::string_view hex, SocketTableKind kind) {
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
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return fields;
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
}

std::optional<std::string> read_table(const char* path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

std::vector<uid_t> loopback_listener_owners_in(std::string_view table, SocketTableKind kind,
                                               std::uint16_t port) {
  std::vector<uid_t> owners;
  while (!table.empty()) {
    const std::size_t line_end = std::min(table.find('\n'), table.size());
    const auto fields = fields_of(table.substr(0, line_end));
    table.remove_prefix(std::min(line_end + 1, table.size()));
    // sl, local address:port, remote address:port, state, queues, timer,
    // retransmits, uid, ...; the heading line fails the checks below.
    if (fields.size() < 8 || fields[3] != LISTEN_STATE) continue;
    const std::size_t colon = fields[1].find(':');
    if (colon == std::string_view::npos) continue;
    const auto local_port = read_word(fields[1].substr(colon + 1));
    if (!local_port || *local_port != port || !reaches_loopback(fields[1].substr(0, colon), kind)) continue;
    uid_t uid = 0;
    const auto [end, error] = std::from_chars(fields[7].data(), fields[7].data() + fields[7].size(), uid);
    if (error != std::errc() || end != fields[7].data() + fields[7].size()) continue;
    owners.push_back(uid);
  }
  return owners;
}

std::expected<std::vector<uid_t>, std::string> loopback_listener_owners(std::uint16_t port) {
  const auto ipv4 = read_table("/proc/net/tcp");
  const auto ipv6 = read_table("/proc/net/tcp6");
  if (!ipv4 && !ipv6) return std::unexpected(std::string("the kernel's socket tables cannot be read"));
  std::vector<uid_t> owners;
  if (ipv4) owners = loopback_listener_owners_in(*ipv4, SocketTableKind::ipv4, port);
  if (ipv6) {
    const auto more = loopback_listener_owners_in(*ipv6, SocketTableKind::ipv6, port);
    owners.insert(owners.end(), more.begin(), more.end());
  }
  return owners;
}

}  // namespace ardevo
