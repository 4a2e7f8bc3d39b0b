// Stand-in commands for the end-to-end tests, under test-only names. Only the
// test program ardevo-e2e registers them; the shipped program has none.
#pragma once

#include <span>
#include <string_view>

#include "core/command_table.h"
#include "config/access.h"

namespace ardevo {

void register_e2e_commands(CommandRegistry& registry);

// Their names, which the test program grants to the application's own pages.
std::span<const std::string_view> e2e_command_names();

// Grants the stand-in commands like the application's own commands: to its
// local pages in its windows.
void grant_e2e_commands(AccessTable& access);

}  // namespace ardevo
