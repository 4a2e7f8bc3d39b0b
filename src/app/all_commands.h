// The registry holding every room's commands.
#pragma once

#include "core/command_table.h"

namespace ardevo {

CommandRegistry all_commands();

}  // namespace ardevo
