#include "platform/tcp_listeners.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/handles.h"
#include "fakes/loopback_port.h"

namespace ardevo {
namespace {

constexpr std::string_view HEADING =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// One table line as a little-endian kernel writes it; 4628 is port 17960.
std::string row(std::string_view local, std::string_view state, std::string_view uid) {
  return "   0: " + std::string(local) + " 00000000:0000 " + std::string(state) +
         " 00000000:00000000 00:00000000 00000000  " + std::string(uid) + "        0 4242 1 0 100 0 0 10 0\n";
}

TEST(tcp_listeners, listeners_that_take_loopback_connections_are_found_with_their_owner) {
  struct Case {
    std::string name;
    SocketTableKind kind;
    std::string line;
    std::vector<uid_t> owners;
  };
  const std::string v6_any(32, '0');
  const std::vector<Case> cases = {
      {"127.0.0.1", SocketTableKind::ipv4, row("0100007F:4628", "0A", "1001"), {1001}},
      {"any IPv4 address", SocketTableKind::ipv4, row("00000000:4628", "0A", "0"), {0}},
      {"another loopback address", SocketTableKind::ipv4, row("0200007F:4628", "0A", "1001"), {}},
      {"a LAN address", SocketTableKind::ipv4, row("0101A8C0:4628", "0A", "1001"), {}},
      {"another port", SocketTableKind::ipv4, row("0100007F:4629", "0A", "1001"), {}},
      {"a connection, not a listener", SocketTableKind::ipv4, row("0100007F:4628", "01", "1001"), {}},
      {"any IPv6 address", SocketTableKind::ipv6, row(v6_any + ":4628", "0A", "1002"), {1002}},
      {"IPv4-mapped 127.0.0.1", SocketTableKind::ipv6,
       row("0000000000000000FFFF00000100007F:4628", "0A", "1003"), {1003}},
      {"IPv6 loopback", SocketTableKind::ipv6, row("00000000000000000000000001000000:4628", "0A", "1004"), {}},
      {"an IPv6 address in the IPv4 table", SocketTableKind::ipv4, row(v6_any + ":4628", "0A", "7"), {}},
      {"a cut line", SocketTableKind::ipv4, "   0: 0100007F:4628 00000000:0000 0A 00000000:00000000\n", {}},
      {"a uid that is no number", SocketTableKind::ipv4, row("0100007F:4628", "0A", "x1"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loopback_listener_owners_in(std::string(HEADING) + c.line, c.kind, 17960), c.owners);
  }
  const std::string both = std::string(HEADING) + row("0100007F:4628", "0A", "5") + row("00000000:4628", "0A", "6");
  EXPECT_EQ(loopback_listener_owners_in(both, SocketTableKind::ipv4, 17960), (std::vector<uid_t>{5, 6}));
}

TEST(tcp_listeners, a_listener_of_this_process_is_found_in_the_kernels_tables) {
  const std::uint16_t port = testing::free_loopback_port();
  const auto before = loopback_listener_owners(port);
  ASSERT_TRUE(before) << before.error();
  EXPECT_TRUE(before->empty());

  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 1), 0);
  const auto owners = loopback_listener_owners(port);
  ASSERT_TRUE(owners) << owners.error();
  EXPECT_EQ(*owners, std::vector<uid_t>{::geteuid()});
}

}  // namespace
}  // namespace ardevo
