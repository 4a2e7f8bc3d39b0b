// Start-up and application assembly.
#pragma once

#include "core/command_table.h"
#include "shell/app_host.h"

namespace ardevo {

// Assembles the application on `host`, builds the configuration on a thread
// with an 8 MiB stack, builds the application and runs the event loop. Never
// returns: the process ends with the loop's exit code, or with 101 when the
// configuration or the build fails.
[[noreturn]] void run_app(AppHost& host, CommandRegistry commands);

}  // namespace ardevo
