#include "e2e/program/test_config.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "e2e/program/e2e_commands.h"

namespace ardevo {

std::expected<AppConfig, std::string> build_test_app_config() {
  if (const char* fault = std::getenv(TEST_FAIL_CONFIG_VARIABLE); fault && *fault) {
    if (std::string_view(fault) == "throw") {
      throw std::runtime_error("configuration exception injected for testing");
    }
    return std::unexpected(std::string("configuration fault injected for testing"));
  }
  auto config = build_app_config();
  if (config) grant_e2e_commands(config->access);
  return config;
}

}  // namespace ardevo
