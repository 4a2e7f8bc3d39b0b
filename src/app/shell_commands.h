// Registration of the shell's small commands that need no header of their own.
#pragma once

namespace ardevo {

class CommandRegistry;

// open_external_url: an http or https URL opened with the system's handler.
void register_external_url_commands(CommandRegistry& registry);
// allow_video: a file and its folder's direct entries made loadable; answers the
// file's version (file_version).
void register_allow_video_commands(CommandRegistry& registry);

}  // namespace ardevo
