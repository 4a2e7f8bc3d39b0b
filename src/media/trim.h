// Lossless trimming: a time range of a video copied into a new file.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace ardevo {

struct FfmpegReady;

// Seconds with exactly three decimals, correctly rounded, no exponent.
std::string three_decimals(double seconds);

// ffmpeg's arguments (after the program) for copying `start` .. `end`.
std::vector<std::string> trim_ffmpeg_args(const std::string& input, const std::string& output,
                                          double start, double end);

std::expected<void, std::string> trim_blocking(FfmpegReady& ready, const std::string& input,
                                               const std::string& output, double start, double end);

}  // namespace ardevo
