// The one line a second start sends to the running instance: its arguments
// and working directory as JSON, every text made valid UTF-8 first.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_host.h"

namespace ardevo::gtk {

// Bytes that are not valid UTF-8 become U+FFFD, one per invalid sequence.
std::string to_valid_utf8(std::string_view bytes);

// {"args":[...],"cwd":"..."} followed by a newline.
std::string format_second_start(const std::vector<std::string>& args,
                                std::string_view working_directory);

// Reads one line (without its newline) written by format_second_start.
std::expected<SecondStart, std::string> parse_second_start(std::string_view line);

// What the running instance answers once it has taken the line.
inline constexpr std::string_view SECOND_START_ACK = "ok\n";

}  // namespace ardevo::gtk
