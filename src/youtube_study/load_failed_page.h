// The page the YouTube player shows in place of the web engine's own error
// page when a page cannot be loaded (the PC is offline, the name does not
// resolve): what happened and what to do, in the message language.
#pragma once

#include <string>
#include <string_view>

namespace ardevo {

// A self-contained HTML page without scripts. It links back to `url` only
// when the player may load that address.
std::string player_load_failed_page(std::string_view url);

}  // namespace ardevo
