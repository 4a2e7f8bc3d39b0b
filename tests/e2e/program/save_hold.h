// A hold on the page's image writes, for the end-to-end tests only: while it
// is on, each save_image_bytes call waits before it writes until the hold is
// let go, as a write to a slow disk would.
#pragma once

#include <string_view>

#include "core/command_table.h"

namespace ardevo {

// Wraps the registered save_image_bytes and adds the command that puts the
// hold on and lets it go.
void register_save_hold(CommandRegistry& registry);

std::string_view save_hold_command_name();

}  // namespace ardevo
