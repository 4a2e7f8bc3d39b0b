// The configuration of the test program: the application's own, with the
// stand-in commands granted, and a fault switch for the start-up tests.
#pragma once

#include <expected>
#include <string>

#include "config/app_config.h"

namespace ardevo {

// Environment switch read only by the test program: "1" makes the build fail
// with an error value, "throw" makes it throw, "window" builds a configuration
// whose main window cannot be created (it has no label).
inline constexpr const char* TEST_FAIL_CONFIG_VARIABLE = "ARDEVO_TEST_FAIL_CONFIG";

std::expected<AppConfig, std::string> build_test_app_config();

}  // namespace ardevo
