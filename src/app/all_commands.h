// The registry holding every command the subsystems have built.
#pragma once

#include "core/command_table.h"

namespace ardevo {

CommandRegistry all_commands();

}  // namespace ardevo
