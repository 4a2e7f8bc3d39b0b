// Stand-in commands for the end-to-end tests, under test-only names. They
// exist only in builds configured with ARDEVO_E2E_COMMANDS=ON; the shipped
// program has none.
#pragma once

#include <span>
#include <string_view>

#include "core/command_table.h"

namespace ardevo {

void register_e2e_commands(CommandRegistry& registry);

// Their names, which the e2e build grants to the application's own pages.
std::span<const std::string_view> e2e_command_names();

}  // namespace ardevo
