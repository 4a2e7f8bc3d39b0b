/*
 * Tests lookups of which users own loopback TCP sockets, using text laid out like the kernel's TCP
 * socket tables. The *_in functions take that text, a SocketTableKind and a port or an endpoint
 * pair, so cases can be written by hand with row and row_between. loopback_listener_owners and
 * tcp_socket_owners take no table text, and are checked against sockets this process opens.
 * tcp_endpoint_from builds the endpoints those lookups compare, from text or from a socket
 * address.
 */
#include "platform/tcp_listeners.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/handles.h"
#include "fakes/loopback_port.h"
#include "fakes/loopback_request.h"

namespace ardevo {
namespace {

// The heading line placed before every case's rows, as the table's first line.
constexpr std::string_view HEADING =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// One table line as a little-endian kernel writes it; 4628 is port 17960.
std::string row(std::string_view local, std::string_view state, std::string_view uid) {
  // Only the local address, state and uid vary. The remote end is all zeros, and the remaining
  // fields are fixed filler.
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
  // 32 zeros form the address text for the any-IPv6-address cases.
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
  // Two matching rows give both owners, in table order.
  const std::string both = std::string(HEADING) + row("0100007F:4628", "0A", "5") + row("00000000:4628", "0A", "6");
  EXPECT_EQ(loopback_listener_owners_in(both, SocketTableKind::ipv4, 17960), (std::vector<uid_t>{5, 6}));
}

TEST(tcp_listeners, a_listener_of_this_process_is_found_in_the_kernels_tables) {
  // Nothing listens on the port yet, so the first lookup must succeed with an empty list.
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
  // The listener's owner is this process's effective uid.
  EXPECT_EQ(*owners, std::vector<uid_t>{::geteuid()});
}

// A connection's row: its own end, its far end, state and owner.
std::string row_between(std::string_view local, std::string_view remote, std::string_view state,
                        std::string_view uid) {
  return "   1: " + std::string(local) + " " + std::string(remote) + " " + std::string(state) +
         " 00000000:00000000 00:00000000 00000000  " + std::string(uid) + "        0 4243 1 0 100 0 0 10 0\n";
}

// Unwraps tcp_endpoint_from, failing the test on an invalid address and returning a default
// endpoint so later checks can still run.
TcpEndpoint endpoint(const std::string& address, long port) {
  const auto made = tcp_endpoint_from(address, port);
  EXPECT_TRUE(made) << address;
  return made.value_or(TcpEndpoint{});
}

TEST(tcp_listeners, the_server_end_of_a_connection_is_found_with_its_owner) {
  // The server end of 127.0.0.1:50000 -> 127.0.0.1:17960 (C350 and 4628).
  const std::string v4_server = "0100007F:4628";
  const std::string v4_client = "0100007F:C350";
  const std::string mapped = "0000000000000000FFFF00000100007F";
  const std::string v6_loopback = "00000000000000000000000001000000";
  const TcpEndpoint server = endpoint("127.0.0.1", 17960);
  const TcpEndpoint client = endpoint("127.0.0.1", 50000);
  const TcpEndpoint server6 = endpoint("::1", 17960);
  const TcpEndpoint client6 = endpoint("::1", 50000);
  struct Case {
    std::string name;
    SocketTableKind kind;
    std::string line;
    TcpEndpoint local;
    TcpEndpoint remote;
    std::vector<uid_t> owners;
  };
  const std::vector<Case> cases = {
      {"accepted", SocketTableKind::ipv4, row_between(v4_server, v4_client, "01", "1001"), server, client, {1001}},
      {"not accepted yet", SocketTableKind::ipv4, row_between(v4_server, v4_client, "03", "1001"), server, client,
       {1001}},
      {"closing", SocketTableKind::ipv4, row_between(v4_server, v4_client, "08", "1001"), server, client, {1001}},
      {"the client's own end", SocketTableKind::ipv4, row_between(v4_client, v4_server, "01", "0"), server, client,
       {}},
      {"a time-wait remnant", SocketTableKind::ipv4, row_between(v4_server, v4_client, "06", "0"), server, client,
       {}},
      {"another client port", SocketTableKind::ipv4, row_between(v4_server, "0100007F:C351", "01", "1001"), server,
       client, {}},
      {"the listener", SocketTableKind::ipv4, row(v4_server, "0A", "1001"), server, client, {}},
      {"a dual-stack server", SocketTableKind::ipv6,
       row_between(mapped + ":4628", mapped + ":C350", "01", "1003"), server, client, {1003}},
      {"IPv6 loopback asked as 127.0.0.1", SocketTableKind::ipv6,
       row_between(v6_loopback + ":4628", v6_loopback + ":C350", "01", "1004"), server, client, {}},
      {"IPv6 loopback", SocketTableKind::ipv6, row_between(v6_loopback + ":4628", v6_loopback + ":C350", "01", "1004"),
       server6, client6, {1004}},
      {"a cut line", SocketTableKind::ipv4, "   1: " + v4_server + " " + v4_client + " 01\n", server, client, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tcp_socket_owners_in(std::string(HEADING) + c.line, c.kind, c.local, c.remote), c.owners);
  }
}

TEST(tcp_listeners, endpoints_from_text_and_from_socket_addresses_agree) {
  sockaddr_storage v4{};
  auto& in4 = reinterpret_cast<sockaddr_in&>(v4);
  in4.sin_family = AF_INET;
  in4.sin_port = htons(17960);
  in4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // An endpoint from a socket address equals the one from text with the same address and port.
  EXPECT_EQ(tcp_endpoint_from(v4), tcp_endpoint_from("127.0.0.1", 17960));
  sockaddr_storage v6{};
  auto& in6 = reinterpret_cast<sockaddr_in6&>(v6);
  in6.sin6_family = AF_INET6;
  in6.sin6_port = htons(17960);
  in6.sin6_addr = in6addr_loopback;
  EXPECT_EQ(tcp_endpoint_from(v6), tcp_endpoint_from("::1", 17960));
  EXPECT_EQ(tcp_endpoint_from("::ffff:127.0.0.1", 17960), tcp_endpoint_from("127.0.0.1", 17960));
  EXPECT_NE(tcp_endpoint_from("::1", 17960), tcp_endpoint_from("127.0.0.1", 17960));
  EXPECT_NE(tcp_endpoint_from("127.0.0.1", 17961), tcp_endpoint_from("127.0.0.1", 17960));
  // Host names, empty text and ports such as 65536 and -1 are refused.
  for (const auto& [address, port] : std::vector<std::pair<std::string, long>>{
           {"localhost", 80}, {"", 80}, {"127.0.0.1", 65536}, {"127.0.0.1", -1}}) {
    EXPECT_FALSE(tcp_endpoint_from(address, port)) << address << " " << port;
  }
  sockaddr_storage unix_socket{};
  unix_socket.ss_family = AF_UNIX;
  // A non-IP family gives no endpoint.
  EXPECT_FALSE(tcp_endpoint_from(unix_socket));
}

TEST(tcp_listeners, a_connection_of_this_process_is_found_before_and_after_the_accept) {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 1), 0);
  // The bind used port 0, so getsockname reads back the port the kernel chose.
  ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  UniqueFd client = testing::connect_to_loopback(ntohs(address.sin_port));
  ASSERT_TRUE(client);
  sockaddr_storage ours{};
  sockaddr_storage theirs{};
  socklen_t ours_length = sizeof ours;
  socklen_t theirs_length = sizeof theirs;
  ASSERT_EQ(::getsockname(client.get(), reinterpret_cast<sockaddr*>(&ours), &ours_length), 0);
  ASSERT_EQ(::getpeername(client.get(), reinterpret_cast<sockaddr*>(&theirs), &theirs_length), 0);
  const auto client_end = tcp_endpoint_from(ours);
  const auto server_end = tcp_endpoint_from(theirs);
  ASSERT_TRUE(client_end && server_end);

  // Before accept4 the connection waits in the listen queue, yet its server end must already be
  // owned by this process.
  const auto waiting = tcp_socket_owners(*server_end, *client_end);
  ASSERT_TRUE(waiting) << waiting.error();
  EXPECT_EQ(*waiting, std::vector<uid_t>{::geteuid()});
  UniqueFd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(accepted);
  const auto served = tcp_socket_owners(*server_end, *client_end);
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(*served, std::vector<uid_t>{::geteuid()});
  // XOR with 1 moves the client port to a neighbour with no connection, for example 50000 to
  // 50001, so no owner is found.
  const auto unknown = tcp_socket_owners(*server_end, *tcp_endpoint_from("127.0.0.1", client_end->port ^ 1));
  ASSERT_TRUE(unknown) << unknown.error();
  EXPECT_TRUE(unknown->empty());
}

}  // namespace
}  // namespace ardevo
