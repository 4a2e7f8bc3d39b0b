// The application's configuration: identity, the main window, the web-view
// argument string, the content security policy, the embedded asset paths and
// the command permissions. Built once at start-up; never changed afterwards.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/access.h"

namespace ardevo {

inline constexpr std::string_view PRODUCT_NAME = "Ardevo Free";
inline constexpr std::string_view DISPLAY_NAME = "Ardevo";
inline constexpr std::string_view APP_VERSION = "0.3.3";
inline constexpr std::string_view APP_IDENTIFIER = "com.tovaro.velparo.free";
inline constexpr std::string_view PACKAGE_NAME = "ardevo";

// Every web view of the program gets this argument string in full.
inline constexpr std::string_view WEBVIEW_BROWSER_ARGS =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--disable-direct-composition-video-overlays --disable-gpu-compositing";

inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' "
    "ipc: http://ipc.localhost http://localhost:1420 ws://localhost:1420 ws://localhost:1421 "
    "asset: http://asset.localhost https://asset.localhost; img-src 'self' asset: "
    "http://asset.localhost https://asset.localhost blob: data:; media-src 'self' asset: "
    "http://asset.localhost https://asset.localhost blob:";

inline constexpr std::string_view DEV_URL = "http://localhost:1420/";

// The embedded pages and assets, served under exactly these paths.
inline constexpr std::array<std::string_view, 21> EMBEDDED_ASSET_PATHS = {
    "/index.html",
    "/assets/main-epXy2s6W.js",
    "/assets/main-DyeqexEh.css",
    "/assets/i18n-C63Mf2hu.js",
    "/assets/engine-setup-B7v4OzGa.js",
    "/assets/study-time-_M_N4lBI.js",
    "/assets/window-appearance-Bfke6A9Q.js",
    "/live-translate.html",
    "/assets/live-translate-XFj7uGmP.js",
    "/assets/live-translate-k_PzkoLu.css",
    "/live-subtitle.html",
    "/assets/live-subtitle-DE93rfg8.js",
    "/assets/live-subtitle-CahmHJfY.css",
    "/youtube-study.html",
    "/assets/youtube-study-D8RrEgbA.js",
    "/assets/youtube-study-djB8XzW6.css",
    "/assets/window-ByeW4p_v.js",
    "/assets/webview-BXCVkHw0.js",
    "/assets/dpi-DnSnTnxP.js",
    "/assets/path-BK-1upZh.js",
    "/assets/dist-js-C8tgA4Xq.js",
};

struct MainWindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title{PRODUCT_NAME};
  double width = 1280;
  double height = 860;
  double min_width = 760;
  double min_height = 480;
  bool centered = true;
  bool decorations = false;
  bool transparent = true;
  bool shadow = true;
  bool resizable = true;
  bool file_drop = true;
  bool dark_theme = true;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  MainWindowConfig main_window;
  std::string browser_args;
  std::string content_security_policy;
  std::vector<std::string> asset_paths;
  AccessTable access;
};

// Builds the configuration. Fails with a message when it cannot be built.
std::expected<AppConfig, std::string> build_app_config();

}  // namespace ardevo
