// One still frame of a video, made with ffmpeg.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace ardevo {

struct FfmpegReady;

struct FrameGrabOptions {
  // A hung ffmpeg is killed after this long; the attempt counts as failed.
  std::chrono::milliseconds attempt_limit = std::chrono::seconds(60);
};

// Writes one frame of `input`, 160 pixels wide, as a JPEG file at `output`
// (a path ending in ".jpg" whose folder exists). Tries five ffmpeg argument
// lists in turn and stops at the first that leaves a file of more than 64
// bytes. On failure nothing is left at `output`; the message is the last
// attempt's outcome. The ffmpeg run is the one located through `ready`.
std::expected<void, std::string> grab_video_frame(FfmpegReady& ready,
                                                  const std::filesystem::path& input,
                                                  const std::filesystem::path& output,
                                                  const FrameGrabOptions& options = {});

}  // namespace ardevo
