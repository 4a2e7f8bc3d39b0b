// What ffmpeg's banner tells about a source: its duration and the codecs of
// the first video and audio streams.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ardevo {

struct MediaProbe {
  bool duration_known = false;
  double duration_seconds = 0.0;
  std::optional<std::string> video_codec;  // first video stream that is not an attached picture
  std::optional<std::string> audio_codec;  // first audio stream
};

// Reads the "Duration:" and "Stream #" lines of `ffmpeg -i` output.
MediaProbe parse_media_probe(std::string_view ffmpeg_output);

// Runs `<ffmpeg> -hide_banner -i path` and reads what it prints.
std::expected<MediaProbe, std::string> probe_media_streams(const std::string& ffmpeg,
                                                           const std::string& path);

}  // namespace ardevo
