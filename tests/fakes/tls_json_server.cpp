/*
 * Serves canned JSON over HTTPS on a loopback port for tests, one request per connection. The
 * constructor makes a throw-away certificate authority and server certificate with the openssl
 * command, loads them into the TLS context, binds to a free port and runs an accept coroutine on a
 * private thread. Each connection gets its own coroutine that handshakes, reads one request,
 * records its target and User-Agent, answers from the route table and shuts down. One mutex guards
 * the routes and the recorded requests, so routes can be added while the server runs.
 */
#include "fakes/tls_json_server.h"

#include <utility>  // before Asio: its awaitable.hpp uses std::exchange

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/process.h"

namespace ardevo::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using asio::ip::tcp;
namespace fs = std::filesystem;

// Throws if openssl cannot be spawned or exits unsuccessfully; the message names the subcommand
// and carries its stderr or the spawn error.
void run_openssl(std::vector<std::string> args) {
  SpawnOptions options;
  options.argv = {"openssl"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  auto output = run_process(options, {.timeout = std::chrono::seconds(60)});
  if (!output || !output->status.success()) {
    throw std::runtime_error("openssl " + args.front() + " failed: " + (output ? output->err : output.error()));
  }
}

// A throw-away authority and a certificate for 127.0.0.1 signed by it.
void make_certificates(const fs::path& folder) {
  const auto file = [&](const char* name) { return (folder / name).string(); };
  // A self-signed authority with an unencrypted key (-nodes), valid for 2 days.
  run_openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Ardevo test CA",
               "-keyout", file("ca.key"), "-out", file("ca.pem")});
  run_openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
               file("server.key"), "-out", file("server.csr")});
  {
    // ext.cnf adds an IP subject alternative name, since hostname checks match an IP host against
    // that rather than the common name.
    std::FILE* ext = std::fopen(file("ext.cnf").c_str(), "w");
    if (!ext) throw std::runtime_error("cannot write ext.cnf");
    std::fputs("subjectAltName=IP:127.0.0.1\n", ext);
    std::fclose(ext);
  }
  // -CAcreateserial also writes a serial file next to ca.pem.
  run_openssl({"x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"),
               "-CAcreateserial", "-days", "2", "-extfile", file("ext.cnf"), "-out", file("server.pem")});
}

}  // namespace

struct TlsJsonServer::State {
  fs::path authority;
  asio::io_context context;
  ssl::context tls{ssl::context::tls_server};
  tcp::acceptor acceptor{context};
  std::uint16_t port = 0;
  mutable std::mutex lock;
  std::map<std::string, TlsRoute, std::less<>> routes;
  std::vector<TlsRequest> requests;
  std::thread thread;

  TlsRoute route_for(const std::string& target) {
    std::scoped_lock guard(lock);
    // The query string is dropped before lookup, so /define?word=x matches the route /define;
    // unknown paths get a fixed 404 body.
    const std::string path = target.substr(0, target.find('?'));
    auto found = routes.find(path);
    return found == routes.end() ? TlsRoute{404, R"({"title":"No Definitions Found"})"} : found->second;
  }

  asio::awaitable<void> serve_one(tcp::socket socket) {
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), tls);
    try {
      // The deadline on the TCP layer covers the handshake, read and write; when it expires the
      // operation throws into the catch below.
      beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(10));
      co_await stream.async_handshake(ssl::stream_base::server, asio::use_awaitable);
      beast::flat_buffer buffer;
      http::request<http::string_body> request;
      co_await http::async_read(stream, buffer, request, asio::use_awaitable);
      const std::string target(request.target());
      {
        std::scoped_lock guard(lock);
        // Recorded before routing, so requests to unknown paths also appear; a missing User-Agent
        // is recorded as an empty string.
        requests.push_back({target, std::string(request[http::field::user_agent])});
      }
      // route_for takes the lock itself, so it must be called after the block above has released
      // it.
      const TlsRoute route = route_for(target);
      // 11 is HTTP/1.1 in Beast's version encoding.
      http::response<http::string_body> response{static_cast<http::status>(route.status), 11};
      response.set(http::field::content_type, "application/json");
      response.body() = route.body;
      // Connection: close tells the client not to reuse the connection, since each coroutine
      // serves one request.
      response.keep_alive(false);
      response.prepare_payload();
      co_await http::async_write(stream, response, asio::use_awaitable);
      beast::error_code ignored;
      // Errors from the TLS shutdown are ignored through redirect_error, so a peer that closes
      // without answering does not throw.
      co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ignored));
    } catch (const std::exception&) {
      // A client that went away mid-request ends only its own connection.
    }
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      beast::error_code error;
      // An accept error ends the loop. Each connection runs detached, so one failing connection
      // does not affect the others.
      tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
      if (error) co_return;
      asio::co_spawn(context, serve_one(std::move(socket)), asio::detached);
    }
  }
};

// folder must be writable; the certificates are written there and the destructor leaves them in
// place.
TlsJsonServer::TlsJsonServer(const fs::path& folder) : state_(std::make_shared<State>()) {
  make_certificates(folder);
  state_->authority = folder / "ca.pem";
  state_->tls.use_certificate_chain_file((folder / "server.pem").string());
  state_->tls.use_private_key_file((folder / "server.key").string(), ssl::context::pem);
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen();
  state_->port = state_->acceptor.local_endpoint().port();
  asio::co_spawn(state_->context, state_->accept_loop(), asio::detached);
  // accept_loop is spawned before run, so run has work and continues until stop.
  state_->thread = std::thread([state = state_] { state->context.run(); });
}

TlsJsonServer::~TlsJsonServer() {
  // stop makes run return without finishing coroutines still pending.
  state_->context.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

void TlsJsonServer::serve(std::string path, TlsRoute route) {
  std::scoped_lock guard(state_->lock);
  // Replaces any route already set for the same path.
  state_->routes.insert_or_assign(std::move(path), std::move(route));
}

std::string TlsJsonServer::base_url() const {
  return "https://127.0.0.1:" + std::to_string(state_->port);
}

const fs::path& TlsJsonServer::authority_file() const { return state_->authority; }

std::vector<TlsRequest> TlsJsonServer::requests() const {
  std::scoped_lock guard(state_->lock);
  return state_->requests;
}

}  // namespace ardevo::testing
