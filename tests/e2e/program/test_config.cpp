#include "e2e/program/test_config.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "e2e/program/e2e_commands.h"

namespace ardevo {

std::expected<AppConfig, std::string> build_test_app_config() {
  const char* raw_fault = std::getenv(TEST_FAIL_CONFIG_VARIABLE);
  const std::string_view fault = raw_fault ? raw_fault : "";
  if (fault == "throw") throw std::runtime_error("configuration exception injected for testing");
  if (!fault.empty() && fault != "window") {
    return std::unexpected(std::string("configuration fault injected for testing"));
  }
  auto config = build_app_config();
  if (!config) return config;
  grant_e2e_commands(config->access);
  if (fault == "window") config->main_window.label.clear();
  return config;
}

}  // namespace ardevo
