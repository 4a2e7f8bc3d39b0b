#include "shell/gtk/asset_server.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <utility>  // before Asio: its awaitable.hpp uses std::exchange

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/file_checks.h"
#include "shell/gtk/asset_request.h"

namespace ardevo::gtk {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

constexpr std::size_t CHUNK_BYTES = 256 * 1024;
constexpr std::size_t HEADER_LIMIT = 16 * 1024;
// How long sending may stall while the page's player has stopped reading.
constexpr auto IDLE_TIMEOUT = std::chrono::seconds(120);
// The pauses of the accept loop while the process is out of descriptors.
constexpr auto FIRST_ACCEPT_PAUSE = std::chrono::milliseconds(10);
constexpr auto LONGEST_ACCEPT_PAUSE = std::chrono::seconds(1);
constexpr int SERVER_THREADS = 2;
constexpr std::string_view ALLOWED_ORIGIN = "app://localhost";

std::string_view to_std(beast::string_view text) { return {text.data(), text.size()}; }
beast::string_view to_beast(std::string_view text) { return {text.data(), text.size()}; }

// An open file descriptor, closed on destruction.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens the canonical path without following a link in its last part and
// checks that the descriptor still names that path, so a component swapped
// for a link after the scope check is not served. The open never waits: a
// FIFO opened for reading would block until a writer came, so the file is
// opened non-blocking and served only when it is a regular file.
std::unique_ptr<FileHandle> open_checked(const std::filesystem::path& canonical) {
  auto file = std::make_unique<FileHandle>(
      ::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (file->get() < 0) return nullptr;
  struct stat info {};
  if (::fstat(file->get(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  std::array<char, 4096> target{};
  const std::string link = "/proc/self/fd/" + std::to_string(file->get());
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return nullptr;
  if (std::string_view(target.data(), static_cast<std::size_t>(length)) != canonical.native()) {
    return nullptr;
  }
  return file;
}

struct FileFacts {
  std::uint64_t size = 0;
  // The file's version as its entity tag: a page puts it in the address of a
  // picture, so that a file whose content has changed is fetched anew and an
  // unchanged one keeps its decoded picture.
  std::string version;
};

FileFacts file_facts(const FileHandle& file) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return {};
  const auto size = static_cast<std::uint64_t>(info.st_size);
  return {size, file_version_tag(size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec)};
}

using Response = http::response<http::empty_body>;

Response base_response(http::status status, unsigned version) {
  Response response{status, version};
  response.set(http::field::server, "ardevo");
  response.set(http::field::access_control_allow_origin, to_beast(ALLOWED_ORIGIN));
  response.set(http::field::cache_control, "no-cache");
  // A granted SVG or HTML file opened as a page must not run its scripts at
  // this origin, and no answer may be read as another type than it says.
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Content-Security-Policy", "sandbox");
  return response;
}

struct Plan {
  Response head;
  std::string text;                   // a short plain-text body of a refusal
  std::unique_ptr<FileHandle> file;   // the file to stream, when serving one
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::filesystem::path served;       // the canonical path of that file
};

Plan refusal(http::status status, unsigned version, std::string text) {
  Plan plan{base_response(status, version), std::move(text), nullptr, 0, 0};
  plan.head.set(http::field::content_type, "text/plain; charset=utf-8");
  plan.head.content_length(plan.text.size());
  return plan;
}

Plan plan_answer(const http::request<http::empty_body>& request, const AssetScope& scope,
                 std::string_view token, std::uint16_t port) {
  const unsigned version = request.version();
  if (!is_expected_host(to_std(request[http::field::host]), port)) {
    return refusal(http::status::forbidden, version, "wrong host");
  }
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    Plan plan = refusal(http::status::method_not_allowed, version, "method not allowed");
    plan.head.set(http::field::allow, "GET, HEAD");
    return plan;
  }
  auto path = parse_asset_target(to_std(request.target()), token);
  if (!path) {
    if (path.error() == TargetRefusal::wrong_token) {
      return refusal(http::status::not_found, version, "not found");
    }
    return refusal(http::status::bad_request, version, "bad path");
  }
  const auto canonical = scope.resolve(*path);
  if (!canonical) return refusal(http::status::forbidden, version, "outside the asset scope");
  auto file = open_checked(*canonical);
  if (!file) return refusal(http::status::forbidden, version, "outside the asset scope");

  const FileFacts facts = file_facts(*file);
  const std::uint64_t size = facts.size;
  Plan plan{base_response(http::status::ok, version), {}, std::move(file), 0, size, *canonical};
  plan.head.set(http::field::content_type, to_beast(content_type_for(canonical->native())));
  if (!facts.version.empty()) {
    plan.head.set(http::field::etag, facts.version);
    plan.head.set(http::field::access_control_expose_headers, "ETag");
  }
  plan.head.set(http::field::accept_ranges, "bytes");
  const auto range_header = request[http::field::range];
  const RangeRequest range =
      range_header.empty() ? RangeRequest{WholeFile{}} : parse_range(to_std(range_header), size);
  if (std::holds_alternative<Unsatisfiable>(range)) {
    Plan unsatisfiable =
        refusal(http::status::range_not_satisfiable, version, "range not satisfiable");
    unsatisfiable.head.set(http::field::content_range, "bytes */" + std::to_string(size));
    return unsatisfiable;
  }
  if (const auto* bytes = std::get_if<ByteRange>(&range)) {
    plan.head.result(http::status::partial_content);
    plan.head.set(http::field::content_range, "bytes " + std::to_string(bytes->first) + "-" +
                                                  std::to_string(bytes->last) + "/" +
                                                  std::to_string(size));
    plan.offset = bytes->first;
    plan.length = bytes->length();
  }
  plan.head.content_length(plan.length);
  return plan;
}

asio::awaitable<void> send_file_part(beast::tcp_stream& stream, const FileHandle& file,
                                     std::uint64_t offset, std::uint64_t length) {
  std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(length, CHUNK_BYTES)));
  while (length > 0) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, chunk.size()));
    const ssize_t got = ::pread(file.get(), chunk.data(), wanted, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A file that shrank while being served cannot honour its Content-Length:
    // end the connection rather than send wrong bytes.
    if (got <= 0) throw beast::system_error(beast::error_code(EIO, beast::system_category()));
    stream.expires_after(IDLE_TIMEOUT);
    co_await asio::async_write(stream, asio::buffer(chunk.data(), static_cast<std::size_t>(got)),
                               asio::use_awaitable);
    offset += static_cast<std::uint64_t>(got);
    length -= static_cast<std::uint64_t>(got);
  }
}

// Counts a connection as open while it lives.
class OpenConnection {
 public:
  explicit OpenConnection(std::atomic<std::size_t>& open) : open_(open) {}
  ~OpenConnection() { --open_; }
  OpenConnection(const OpenConnection&) = delete;
  OpenConnection& operator=(const OpenConnection&) = delete;

 private:
  std::atomic<std::size_t>& open_;
};

struct Serving {
  const AssetScope& scope;
  std::string token;
  std::uint16_t port;
  AssetServerLimits limits;
  std::atomic<std::size_t>& open;
  HeldAssets held;
};

// Waits until the server stops: the request is never answered.
asio::awaitable<void> hold_forever() {
  asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  beast::error_code ignored;
  co_await never.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

asio::awaitable<void> serve_connection(tcp::socket socket, const Serving& serving) {
  OpenConnection counted(serving.open);
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  try {
    for (;;) {
      http::request_parser<http::empty_body> parser;
      parser.header_limit(HEADER_LIMIT);
      stream.expires_after(serving.limits.request_wait);
      co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
      const auto& request = parser.get();
      Plan plan = plan_answer(request, serving.scope, serving.token, serving.port);
      if (plan.file && serving.held && serving.held(plan.served)) {
        co_await hold_forever();
        break;
      }
      plan.head.keep_alive(request.keep_alive());
      http::response_serializer<http::empty_body> head(plan.head);
      head.split(true);
      stream.expires_after(IDLE_TIMEOUT);
      co_await http::async_write_header(stream, head, asio::use_awaitable);
      if (request.method() != http::verb::head) {
        if (plan.file) {
          co_await send_file_part(stream, *plan.file, plan.offset, plan.length);
        } else if (!plan.text.empty()) {
          co_await asio::async_write(stream, asio::buffer(plan.text), asio::use_awaitable);
        }
      }
      if (!plan.head.keep_alive()) break;
    }
  } catch (const std::exception&) {
    // The peer went away, timed out or sent a malformed request: drop it.
  }
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
}

// Failures of accept that last while the process is short of descriptors or
// memory; accepting again at once would only spin.
bool is_shortage(const beast::error_code& error) {
  return error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
         error == asio::error::no_memory || error.value() == ENFILE;
}

asio::awaitable<void> accept_connections(tcp::acceptor& acceptor, const Serving& serving) {
  asio::steady_timer pause(acceptor.get_executor());
  auto next_pause = std::chrono::duration_cast<std::chrono::milliseconds>(FIRST_ACCEPT_PAUSE);
  for (;;) {
    // Each connection runs on a strand of its own: its socket and idle timer
    // are never touched by two server threads at once.
    beast::error_code error;
    tcp::socket socket = co_await acceptor.async_accept(
        asio::make_strand(acceptor.get_executor()), asio::redirect_error(asio::use_awaitable, error));
    if (error == asio::error::operation_aborted || !acceptor.is_open()) co_return;
    if (error) {
      // Any failure ends only this attempt; a shortage is waited out with
      // growing pauses, so accepting resumes once descriptors are free.
      if (is_shortage(error)) {
        pause.expires_after(next_pause);
        beast::error_code ignored;
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        next_pause = std::min(next_pause * 2,
                              std::chrono::duration_cast<std::chrono::milliseconds>(LONGEST_ACCEPT_PAUSE));
      }
      continue;
    }
    next_pause = std::chrono::duration_cast<std::chrono::milliseconds>(FIRST_ACCEPT_PAUSE);
    if (serving.open.load() >= serving.limits.max_connections) {
      beast::error_code ignored;
      socket.close(ignored);
      continue;
    }
    ++serving.open;
    auto executor = socket.get_executor();
    asio::co_spawn(executor, serve_connection(std::move(socket), serving), asio::detached);
  }
}

}  // namespace

std::expected<std::string, std::string> make_run_token() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string("getrandom: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += HEX[b >> 4];
    token += HEX[b & 0x0F];
  }
  return token;
}

struct AssetServer::Impl {
  // Declared before the context: the connections it still holds when it is
  // destroyed refer to them.
  std::atomic<std::size_t> open_connections{0};
  std::unique_ptr<Serving> serving;
  asio::io_context context;
  tcp::acceptor acceptor{context};
  std::string token;
  std::uint16_t port = 0;
  std::vector<std::thread> threads;
};

AssetServer::AssetServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AssetServer::~AssetServer() {
  impl_->context.stop();
  for (auto& thread : impl_->threads) thread.join();
}

std::expected<std::unique_ptr<AssetServer>, std::string> AssetServer::start(
    const AssetScope& scope, AssetServerLimits limits, HeldAssets held) {
  auto impl = std::make_unique<Impl>();
  auto token = make_run_token();
  if (!token) return std::unexpected(token.error());
  impl->token = std::move(*token);
  beast::error_code error;
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
  impl->acceptor.open(endpoint.protocol(), error);
  if (!error) impl->acceptor.bind(endpoint, error);
  if (!error) impl->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return std::unexpected("asset server: " + error.message());
  impl->port = impl->acceptor.local_endpoint().port();
  impl->serving = std::make_unique<Serving>(
      Serving{scope, impl->token, impl->port, limits, impl->open_connections, std::move(held)});
  asio::co_spawn(impl->context, accept_connections(impl->acceptor, *impl->serving),
                 asio::detached);
  for (int i = 0; i < SERVER_THREADS; ++i) {
    impl->threads.emplace_back([context = &impl->context] { context->run(); });
  }
  return std::unique_ptr<AssetServer>(new AssetServer(std::move(impl)));
}

std::uint16_t AssetServer::port() const { return impl_->port; }
const std::string& AssetServer::token() const { return impl_->token; }
std::string AssetServer::origin() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
std::string AssetServer::base_url() const { return origin() + "/" + impl_->token + "/"; }

}  // namespace ardevo::gtk
