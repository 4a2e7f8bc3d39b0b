// Start-up and application assembly.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "core/command_table.h"
#include "config/app_config.h"
#include "shell/app_host.h"

namespace ardevo {

struct SharedStates;

using ConfigBuilder = std::function<std::expected<AppConfig, std::string>()>;
// Given the shared states once they exist, before any command can run.
using StatesHook = std::function<void(SharedStates&)>;

// Assembles the application on `host`, builds the configuration on a thread
// with an 8 MiB stack by `build_config`, builds the application and runs the
// event loop. Never returns: the process ends with the loop's exit code, or
// with 101 when the configuration fails (an error or an exception) or the
// build fails. The shipped program passes no `prepare_states`.
[[noreturn]] void run_app(AppHost& host, CommandRegistry commands,
                          ConfigBuilder build_config = build_app_config, StatesHook prepare_states = {});

}  // namespace ardevo
