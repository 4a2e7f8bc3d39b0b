// Running ffmpeg and ffprobe to their end: no standard input, both outputs
// collected, and a time limit so that a stuck tool never holds a worker forever.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "platform/process.h"

namespace ardevo {

// Fails only when the tool cannot be started; a run past `limit` is killed
// and reported as timed out.
std::expected<RunOutput, std::string> run_tool(const std::vector<std::string>& argv,
                                               std::chrono::milliseconds limit);

}  // namespace ardevo
