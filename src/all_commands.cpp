#include "app/all_commands.h"

#include "app/start_up.h"

namespace ardevo {

// Each subsystem adds its commands here as it is built.
CommandRegistry all_commands() {
  CommandRegistry registry;
  register_open_files_commands(registry);
  return registry;
}

}  // namespace ardevo
