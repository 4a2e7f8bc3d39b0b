// The failure messages of playable media preparation, in the language the
// user interface uses.
#pragma once

#include <string>
#include <string_view>

namespace ardevo::playable_text {

std::string file_not_found();
std::string ffmpeg_start_failed(std::string_view cause);
std::string no_playable_streams();
std::string conversion_cancelled();
std::string conversion_failed();
std::string conversion_failed(std::string_view last_error_line);

}  // namespace ardevo::playable_text
