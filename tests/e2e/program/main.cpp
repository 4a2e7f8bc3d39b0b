// ardevo-e2e: the application as the end-to-end tests drive it. The same
// libraries as ardevo, plus the stand-in commands, their grants, the fake
// capture devices (ARDEVO_E2E_MOCK_CAPTURE=1), the configuration fault switch,
// a report of every refused page call, a file whose asset requests are never
// answered (ARDEVO_E2E_HELD_ASSET), a hold on the image writes, the local
// stand-in of the YouTube and Google sites, and the switches that point the
// rooms at local stand-ins.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "app/all_commands.h"
#include "app/run_app.h"
#include "core/shared_states.h"
#include "e2e/program/e2e_commands.h"
#include "e2e/program/room_switches.h"
#include "e2e/program/site_stand_ins.h"
#include "e2e/program/test_config.h"
#include "shell/app_host.h"

int main(int argc, char** argv) {
  ardevo::AppHostOptions options;
  options.on_refused_call = [](const std::string& text) {
    std::fprintf(stderr, "ardevo e2e refused: %s\n", text.c_str());
  };
  const char* mock_capture = std::getenv("ARDEVO_E2E_MOCK_CAPTURE");
  options.mock_capture_devices = mock_capture && std::string_view(mock_capture) == "1";
  options.prepare_web_context = ardevo::use_site_stand_ins;
  // A file whose asset requests are never answered, as on a stalled file system.
  if (const char* held = std::getenv("ARDEVO_E2E_HELD_ASSET"); held && *held) {
    options.held_assets = [held = std::filesystem::path(held)](const std::filesystem::path& path) { return path == held; };
  }
  ardevo::CommandRegistry commands =
      ardevo::all_commands(ardevo::room_settings_from(ardevo::environment_switch));
  ardevo::register_e2e_commands(commands);
  ardevo::run_app(*ardevo::make_app_host(argc, argv, std::move(options)), std::move(commands),
                  ardevo::build_test_app_config, [](ardevo::SharedStates& states) {
                    states.ffmpeg_ready.download_source = ardevo::ffmpeg_source_from(ardevo::environment_switch);
                  });
}
