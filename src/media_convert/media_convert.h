// Playable copies of media files that the web view cannot play as they are.
#pragma once

namespace ardevo {

class CommandRegistry;

// prepare_playable_media and prepare_playable_media_cancel.
void register_media_convert_commands(CommandRegistry& registry);

}  // namespace ardevo
