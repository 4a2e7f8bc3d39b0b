// Running ffmpeg and ffprobe to their end: no standard input, both outputs
// collected, no time limit.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "platform/process.h"

namespace ardevo {

// Waits until the tool exits; fails only when it cannot be started.
std::expected<RunOutput, std::string> run_tool(const std::vector<std::string>& argv);

}  // namespace ardevo
