#include "shell/gtk/asset_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>  // before Asio: its awaitable.hpp uses std::exchange

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fstream>
#include <map>

#include "shell/gtk/uri_text.h"

namespace ardevo::gtk {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

struct Reply {
  unsigned status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
};

// One HTTP/1.1 connection to the server, for one or more requests.
class Client {
 public:
  explicit Client(std::uint16_t port) : socket_(context_) {
    socket_.connect({asio::ip::make_address_v4("127.0.0.1"), port});
  }
  Reply send(http::verb method, const std::string& target, const std::string& host,
             std::map<std::string, std::string> extra = {}) {
    http::request<http::empty_body> request{method, target, 11};
    request.set(http::field::host, host);
    for (const auto& [name, value] : extra) request.set(name, value);
    http::write(socket_, request);
    http::response_parser<http::string_body> parser;
    parser.skip(method == http::verb::head);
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

class AssetServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("ardevo-assets-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    for (int i = 0; i < 100000; ++i) content_ += static_cast<char>('a' + i % 26);
    std::ofstream(folder_ / "clip.mp4", std::ios::binary) << content_;
    std::ofstream(folder_ / "other.mp4") << "other";
    ASSERT_TRUE(scope_.allow_file(folder_ / "clip.mp4"));
    auto server = AssetServer::start(scope_);
    ASSERT_TRUE(server) << server.error();
    server_ = std::move(*server);
    host_ = "127.0.0.1:" + std::to_string(server_->port());
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(folder_);
  }

  std::string target_of(const fs::path& file, std::string_view token = {}) const {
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

TEST_F(AssetServerTest, ranges_are_answered_with_exactly_their_bytes_on_one_connection) {
  Client client(server_->port());
  const std::string target = target_of(folder_ / "clip.mp4");
  Reply middle = client.send(http::verb::get, target, host_, {{"Range", "bytes=1000-70999"}});
  EXPECT_EQ(middle.status, 206u);
  EXPECT_EQ(middle.headers["Content-Range"], "bytes 1000-70999/100000");
  EXPECT_EQ(middle.body, content_.substr(1000, 70000));
  Reply tail = client.send(http::verb::get, target, host_, {{"Range", "bytes=-10"}});
  EXPECT_EQ(tail.status, 206u);
  EXPECT_EQ(tail.body, content_.substr(99990));
  Reply beyond = client.send(http::verb::get, target, host_, {{"Range", "bytes=100000-"}});
  EXPECT_EQ(beyond.status, 416u);
  EXPECT_EQ(beyond.headers["Content-Range"], "bytes */100000");
}

TEST_F(AssetServerTest, head_answers_the_headers_only) {
  Client client(server_->port());
  Reply reply = client.send(http::verb::head, target_of(folder_ / "clip.mp4"), host_);
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.headers["Content-Length"], "100000");
  EXPECT_TRUE(reply.body.empty());
}

TEST_F(AssetServerTest, refuses_wrong_tokens_hosts_methods_and_files_outside_the_scope) {
  const std::string granted = target_of(folder_ / "clip.mp4");
  EXPECT_EQ(Client(server_->port())
                .send(http::verb::get, target_of(folder_ / "clip.mp4", std::string(32, '0')), host_)
                .status,
            404u);
  EXPECT_EQ(Client(server_->port()).send(http::verb::get, granted, "evil.example").status, 403u);
  EXPECT_EQ(Client(server_->port()).send(http::verb::post, granted, host_).status, 405u);
  EXPECT_EQ(Client(server_->port()).send(http::verb::get, target_of(folder_ / "other.mp4"), host_).status,
            403u);
  EXPECT_EQ(Client(server_->port()).send(http::verb::get, target_of(folder_ / ".." / "x"), host_).status,
            403u);
}

}  // namespace
}  // namespace ardevo::gtk
