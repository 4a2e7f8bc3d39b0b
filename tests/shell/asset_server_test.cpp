/*
 * Runs a real AssetServer on a loopback port against a temporary folder and drives it with two
 * kinds of client. A Beast-based Client sends well-formed keep-alive requests, and a RawConnection
 * of plain sockets with timed reads stands in for peers that misbehave or go silent. The fixture
 * grants clip.mp4, 100000 bytes, before starting the server. Targets are built as token plus
 * percent-encoded absolute path. The scope stays in use by the running server, so a grant made
 * after start still takes effect. The tests check statuses, headers, byte ranges, refusals,
 * descriptor exhaustion and connection limits.
 */
#include "shell/gtk/asset_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>  // before Asio: its awaitable.hpp uses std::exchange

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "shell/gtk/uri_text.h"

namespace ardevo::gtk {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// Headers are keyed by name as sent; a repeated header keeps its last value.
struct Reply {
  unsigned status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
};

// One HTTP/1.1 connection to the server, for one or more requests.
class Client {
 public:
  explicit Client(std::uint16_t port) : socket_(context_) {
    // This connect throws on failure, so a server that refuses connections fails the test with an
    // exception.
    socket_.connect({asio::ip::make_address_v4("127.0.0.1"), port});
  }
  Reply send(http::verb method, const std::string& target, const std::string& host,
             std::map<std::string, std::string> extra = {}) {
    // Version 11 is HTTP/1.1, which keeps the connection open for the next send.
    http::request<http::empty_body> request{method, target, 11};
    request.set(http::field::host, host);
    for (const auto& [name, value] : extra) request.set(name, value);
    http::write(socket_, request);
    http::response_parser<http::string_body> parser;
    // A HEAD answer carries Content-Length without a body, so the parser must not wait for those
    // bytes.
    parser.skip(method == http::verb::head);
    // buffer_ outlives each call, so bytes read past one answer are kept for the next on the same
    // connection.
    http::read(socket_, buffer_, parser);
    Reply reply;
    reply.status = parser.get().result_int();
    for (const auto& field : parser.get()) {
      reply.headers[std::string(field.name_string())] = std::string(field.value());
    }
    reply.body = parser.get().body();
    return reply;
  }

 private:
  asio::io_context context_;
  asio::ip::tcp::socket socket_;
  beast::flat_buffer buffer_;
};

// A plain socket to the server, whose reads give up after a time limit, so
// that a server that stopped answering fails the test instead of hanging it.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // A failed socket call leaves fd_ negative and connected_ false instead of throwing.
    if (fd_ >= 0) connect_to(port);
  }
  // Takes a socket made earlier (before descriptors ran out) and connects it.
  RawConnection(int fd, std::uint16_t port) : fd_(fd) { connect_to(port); }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  // MSG_NOSIGNAL keeps a write to a closed peer from raising SIGPIPE; the result is discarded, so
  // a failed send shows only in what is read back.
  void send(const std::string& text) { (void)!::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
  // Everything until the server closes the connection; none when the limit
  // passes first.
  std::optional<std::string> read_until_closed(std::chrono::milliseconds limit) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd wait{fd_, POLLIN, 0};
      // A poll that times out or is interrupted loops back to check the deadline again.
      if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      // End of stream or a receive error ends the read with what was gathered, so a close without
      // data yields an empty string rather than none.
      if (got <= 0) return received;
      received.append(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  void connect_to(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  int fd_;
  bool connected_ = false;
};

// The status line's code of a whole answer, 0 when there is none.
unsigned status_of(const std::optional<std::string>& answer) {
  if (!answer || !answer->starts_with("HTTP/1.1 ")) return 0;
  // "HTTP/1.1 " is 9 characters, so the three-digit code starts at index 9.
  return static_cast<unsigned>(std::stoul(answer->substr(9, 3)));
}

class AssetServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("ardevo-assets-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The 100000 bytes cycle through a to z, so every slice depends on its position and a
    // misplaced range shows as a wrong body.
    for (int i = 0; i < 100000; ++i) content_ += static_cast<char>('a' + i % 26);
    std::ofstream(folder_ / "clip.mp4", std::ios::binary) << content_;
    std::ofstream(folder_ / "other.mp4") << "other";
    // Only clip.mp4 is granted here; other.mp4 exists to be refused.
    ASSERT_TRUE(scope_.allow_file(folder_ / "clip.mp4"));
    // limits() is virtual, so a derived fixture starts the same server with other limits.
    auto server = AssetServer::start(scope_, limits());
    ASSERT_TRUE(server) << server.error();
    server_ = std::move(*server);
    host_ = "127.0.0.1:" + std::to_string(server_->port());
  }
  void TearDown() override {
    // The server is stopped before its folder is removed.
    server_.reset();
    fs::remove_all(folder_);
  }

  virtual AssetServerLimits limits() const { return {}; }

  // One GET of the file with "Connection: close"; the whole answer, or none
  // when none came within the limit.
  std::optional<std::string> fetch(const fs::path& file,
                                   std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    RawConnection connection(server_->port());
    if (!connection.connected()) return std::nullopt;
    connection.send("GET " + target_of(file) + " HTTP/1.1\r\nHost: " + host_ +
                    "\r\nConnection: close\r\n\r\n");
    return connection.read_until_closed(limit);
  }

  std::string target_of(const fs::path& file, std::string_view token = {}) const {
    // The whole absolute path, slashes included, is encoded as one component so that it forms a
    // single segment after the token. An empty token argument means the server's own.
    return "/" + std::string(token.empty() ? server_->token() : token) + "/" +
           percent_encode_component(file.string());
  }

  fs::path folder_;
  std::string content_;
  AssetScope scope_;
  std::unique_ptr<AssetServer> server_;
  std::string host_;
};

TEST_F(AssetServerTest, the_token_is_random_and_the_base_url_names_the_loopback_port) {
  EXPECT_EQ(server_->token().size(), 32u);
  // A second token made now must differ from the server's.
  EXPECT_NE(server_->token(), make_run_token().value());
  EXPECT_EQ(server_->base_url(), "http://" + host_ + "/" + server_->token() + "/");
}

TEST_F(AssetServerTest, a_granted_file_is_served_whole_with_the_app_origin_allowed) {
  Client client(server_->port());
  Reply reply = client.send(http::verb::get, target_of(folder_ / "clip.mp4"), host_);
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, content_);
  EXPECT_EQ(reply.headers["Access-Control-Allow-Origin"], "app://localhost");
  EXPECT_EQ(reply.headers["Accept-Ranges"], "bytes");
  EXPECT_EQ(reply.headers["Content-Type"], "video/mp4");
}

TEST_F(AssetServerTest, every_answer_forbids_sniffing_and_scripts_in_a_document_it_opens) {
  std::ofstream(folder_ / "drawing.svg")
      << "<svg xmlns='http://www.w3.org/2000/svg'><script>fetch(location.href)</script></svg>";
  ASSERT_TRUE(scope_.allow_file(folder_ / "drawing.svg"));
  Client client(server_->port());
  const Reply svg = client.send(http::verb::get, target_of(folder_ / "drawing.svg"), host_);
  const Reply video = client.send(http::verb::get, target_of(folder_ / "clip.mp4"), host_);
  const Reply refused = client.send(http::verb::get, target_of(folder_ / "other.mp4"), host_);
  EXPECT_EQ(svg.status, 200u);
  EXPECT_EQ(refused.status, 403u);
  // A success, a second file on the same connection and a refusal all carry nosniff and a sandbox
  // policy, so a document opened from the server, such as the script-bearing SVG, is sandboxed.
  for (const Reply* reply : {&svg, &video, &refused}) {
    EXPECT_EQ(reply->headers.at("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(reply->headers.at("Content-Security-Policy"), "sandbox");
  }
}

TEST_F(AssetServerTest, a_fifo_beside_granted_files_is_refused_and_blocks_no_other_request) {
  // Opening a FIFO for reading blocks until a writer appears, so each request must still be
  // refused within three seconds.
  ASSERT_EQ(::mkfifo((folder_ / "pipe.mp4").c_str(), 0600), 0);
  ASSERT_TRUE(scope_.allow_file(folder_ / "pipe.mp4"));
  // More requests for it than the server has threads, then a real file.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(status_of(fetch(folder_ / "pipe.mp4", std::chrono::seconds(3))), 403u) << i;
  }
  EXPECT_EQ(status_of(fetch(folder_ / "clip.mp4", std::chrono::seconds(3))), 200u);
}

// Holds the process's descriptor table full while it lives.
class DescriptorsExhausted {
 public:
  // Lowers the soft limit to 32 above the highest descriptor open now, then duplicates standard
  // input until dup fails, filling every slot. If descriptor 10 is the highest, the limit becomes
  // 42. The highest open descriptor is read from /proc/self/fd, a Linux path.
  DescriptorsExhausted() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    int highest = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    rlimit low = saved_;
    low.rlim_cur = static_cast<rlim_t>(highest + 32);
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = ::dup(STDIN_FILENO)) >= 0;) held_.push_back(fd);
  }
  ~DescriptorsExhausted() {
    // The held descriptors are closed before the saved limit is restored.
    for (int fd : held_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> held_;
};

TEST_F(AssetServerTest, accepting_resumes_once_the_process_has_descriptors_again) {
  // The client socket is made before exhaustion because it needs a descriptor too.
  const int early = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(early, 0);
  {
    DescriptorsExhausted exhausted;
    // The server's accept of this connection fails for want of a descriptor.
    RawConnection starved(early, server_->port());
    ASSERT_TRUE(starved.connected());
    // Gives the server time to meet the failed accept while the table is still full.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Once the descriptors are freed, a new request must be served, so the accept loop must not have
  // stopped on the error.
  EXPECT_EQ(status_of(fetch(folder_ / "clip.mp4")), 200u);
}

class LimitedAssetServerTest : public AssetServerTest {
 protected:
  // Connections are capped at 4, and a connection that sends no request is closed after 300 ms.
  AssetServerLimits limits() const override { return {4, std::chrono::milliseconds(300)}; }
};

TEST_F(LimitedAssetServerTest, silent_connections_are_closed_and_their_number_is_capped) {
  std::vector<std::unique_ptr<RawConnection>> silent;
  for (int i = 0; i < 4; ++i) {
    silent.push_back(std::make_unique<RawConnection>(server_->port()));
    ASSERT_TRUE(silent.back()->connected());
  }
  // A fifth at once is closed without an answer.
  RawConnection over_the_cap(server_->port());
  ASSERT_TRUE(over_the_cap.connected());
  const auto refused = over_the_cap.read_until_closed(std::chrono::seconds(2));
  ASSERT_TRUE(refused.has_value()) << "the connection over the cap was kept";
  // An empty string rather than none means the server closed the fifth connection without writing.
  EXPECT_EQ(*refused, "");
  // The silent ones are closed after the wait for a request.
  for (auto& connection : silent) {
    // Three seconds is far beyond the 300 ms wait, so none here means the server kept the
    // connection.
    const auto ended = connection->read_until_closed(std::chrono::seconds(3));
    ASSERT_TRUE(ended.has_value()) << "a silent connection was kept open";
    EXPECT_EQ(*ended, "");
  }
  // With the silent connections closed, normal service must resume.
  EXPECT_EQ(status_of(fetch(folder_ / "clip.mp4")), 200u);
}

TEST_F(AssetServerTest, ranges_are_answered_with_exactly_their_bytes_on_one_connection) {
  Client client(server_->port());
  const std::string target = target_of(folder_ / "clip.mp4");
  // The range 1000 to 70999 is inclusive, 70000 bytes, hence substr(1000, 70000).
  Reply middle = client.send(http::verb::get, target, host_, {{"Range", "bytes=1000-70999"}});
  EXPECT_EQ(middle.status, 206u);
  EXPECT_EQ(middle.headers["Content-Range"], "bytes 1000-70999/100000");
  EXPECT_EQ(middle.body, content_.substr(1000, 70000));
  Reply tail = client.send(http::verb::get, target, host_, {{"Range", "bytes=-10"}});
  EXPECT_EQ(tail.status, 206u);
  // A suffix of 10 means the last ten bytes, offsets 99990 to 99999.
  EXPECT_EQ(tail.body, content_.substr(99990));
  Reply beyond = client.send(http::verb::get, target, host_, {{"Range", "bytes=100000-"}});
  EXPECT_EQ(beyond.status, 416u);
  EXPECT_EQ(beyond.headers["Content-Range"], "bytes */100000");
}

TEST_F(AssetServerTest, head_answers_the_headers_only) {
  Client client(server_->port());
  Reply reply = client.send(http::verb::head, target_of(folder_ / "clip.mp4"), host_);
  EXPECT_EQ(reply.status, 200u);
  // Content-Length gives the full size although no body is sent.
  EXPECT_EQ(reply.headers["Content-Length"], "100000");
  EXPECT_TRUE(reply.body.empty());
}

TEST_F(AssetServerTest, refuses_wrong_tokens_hosts_methods_and_files_outside_the_scope) {
  const std::string granted = target_of(folder_ / "clip.mp4");
  // Each request uses a new Client, so an answer that closes its connection does not affect the
  // next. A wrong token gives 404, while a wrong host or an ungranted file gives 403.
  EXPECT_EQ(Client(server_->port())
                .send(http::verb::get, target_of(folder_ / "clip.mp4", std::string(32, '0')), host_)
                .status,
            404u);
  EXPECT_EQ(Client(server_->port()).send(http::verb::get, granted, "evil.example").status, 403u);
  EXPECT_EQ(Client(server_->port()).send(http::verb::post, granted, host_).status, 405u);
  EXPECT_EQ(Client(server_->port()).send(http::verb::get, target_of(folder_ / "other.mp4"), host_).status,
            403u);
  // The encoded path keeps "..", which the scope refuses, so the answer is 403 rather than a parse
  // error.
  EXPECT_EQ(Client(server_->port()).send(http::verb::get, target_of(folder_ / ".." / "x"), host_).status,
            403u);
}

}  // namespace
}  // namespace ardevo::gtk
