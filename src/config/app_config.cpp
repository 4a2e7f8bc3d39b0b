#include "config/app_config.h"

#include <cstdlib>

namespace ardevo {

std::expected<AppConfig, std::string> build_app_config() {
  // Lets the start-up tests exercise a configuration that cannot be built.
  if (const char* fault = std::getenv("ARDEVO_TEST_FAIL_CONFIG"); fault && *fault) {
    return std::unexpected(std::string("configuration fault injected for testing"));
  }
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
