// The loopback asset server: serves the files of the asset scope over http on
// 127.0.0.1 with a random port, because WebKitGTK's media elements play only
// from http(s) and blob sources. Asset URLs are
// "http://127.0.0.1:<port>/<run token>/<percent-encoded absolute path>".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "shell/gtk/asset_scope.h"

namespace ardevo::gtk {

// How many connections the server keeps at once (more are closed as soon as
// they are accepted), and how long a connection may stay silent before its
// request arrives (it is closed then). A flood of idle connections thus ties
// up the server only briefly.
struct AssetServerLimits {
  std::size_t max_connections = 64;
  std::chrono::milliseconds request_wait = std::chrono::seconds(5);
};

// Names the files whose requests are never answered, as a stalled file
// system would leave them; empty in the shipped program. Tests use it to
// hold a page's load.
using HeldAssets = std::function<bool(const std::filesystem::path&)>;

class AssetServer {
 public:
  // Starts listening and serving on threads of its own. `scope` must outlive
  // the server.
  static std::expected<std::unique_ptr<AssetServer>, std::string> start(
      const AssetScope& scope, AssetServerLimits limits = {}, HeldAssets held = {});
  ~AssetServer();  // stops serving and joins its threads
  AssetServer(const AssetServer&) = delete;
  AssetServer& operator=(const AssetServer&) = delete;

  std::uint16_t port() const;
  const std::string& token() const;
  // "http://127.0.0.1:<port>"
  std::string origin() const;
  // origin() + "/" + token + "/": an asset URL is this plus the encoded path.
  std::string base_url() const;

 private:
  struct Impl;
  explicit AssetServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// 128 random bits from the system's generator, as 32 hex digits.
std::expected<std::string, std::string> make_run_token();

}  // namespace ardevo::gtk
