/*
 * Fills an AppConfig from the compile-time constants, leaves the main window at its declared
 * defaults, and builds the access table from the application's capabilities and permissions; no
 * branch here returns an error.
 */
#include "config/app_config.h"

namespace ardevo {

std::expected<AppConfig, std::string> build_app_config() {
  AppConfig config;
  config.product_name = std::string(PRODUCT_NAME);
  config.version = std::string(APP_VERSION);
  config.identifier = std::string(APP_IDENTIFIER);
  config.browser_args = std::string(WEBVIEW_BROWSER_ARGS);
  config.content_security_policy = std::string(CONTENT_SECURITY_POLICY);
  config.asset_paths.assign(EMBEDDED_ASSET_PATHS.begin(), EMBEDDED_ASSET_PATHS.end());
  config.access = build_access_table(app_capabilities(), app_permissions());
  return config;
}

}  // namespace ardevo
