// Stand-ins for the user at the GTK file and message dialogs, for the
// end-to-end tests only: they read the open dialog and answer it through
// GTK as a click would, so the dialogs' own checks (the overwrite question)
// still run.
#pragma once

#include <array>
#include <string_view>

#include "core/command_table.h"

namespace ardevo {

void register_e2e_dialog_commands(CommandRegistry& registry);

std::array<std::string_view, 2> e2e_dialog_command_names();

}  // namespace ardevo
