// ardevo-e2e: the application as the end-to-end tests drive it. The same
// libraries as ardevo, plus the stand-in commands, their grants, the fake
// capture devices (ARDEVO_E2E_MOCK_CAPTURE=1),
// the configuration fault switch and a report of every refused page call.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/all_commands.h"
#include "app/run_app.h"
#include "e2e/program/e2e_commands.h"
#include "e2e/program/test_config.h"
#include "shell/app_host.h"

int main(int argc, char** argv) {
  ardevo::AppHostOptions options;
  options.on_refused_call = [](const std::string& text) {
    std::fprintf(stderr, "ardevo e2e refused: %s\n", text.c_str());
  };
  const char* mock_capture = std::getenv("ARDEVO_E2E_MOCK_CAPTURE");
  options.mock_capture_devices = mock_capture && std::string_view(mock_capture) == "1";
  ardevo::CommandRegistry commands = ardevo::all_commands();
  ardevo::register_e2e_commands(commands);
  ardevo::run_app(*ardevo::make_app_host(argc, argv, std::move(options)), std::move(commands),
                  ardevo::build_test_app_config);
}
