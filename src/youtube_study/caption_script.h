// The caption script the player view runs in the main frame of every page
// before the page's own scripts (bundled from web/src/youtube-caption).
#pragma once

#include <string_view>

namespace ardevo {

extern const std::string_view YOUTUBE_STUDY_INIT_SCRIPT;

}  // namespace ardevo
