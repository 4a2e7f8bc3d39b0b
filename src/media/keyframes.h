// Keyframe times of a video, for snapping a trim range: ffprobe's packet
// flags first, then its key-frame list, then ffmpeg's showinfo filter.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardevo {

struct FfmpegReady;

// Walks the lines of one child's output, once.
class OutputLines {
 public:
  explicit OutputLines(std::string_view text);
  std::optional<std::string_view> next();

 private:
  std::vector<std::string_view> lines_;
  std::size_t index_ = 0;
};

// Each returns the next accepted time, skipping lines that yield none, or
// nothing when the lines are used up.
std::optional<double> parse_packet_keyframe(OutputLines& lines);  // "pts_time,flags"
std::optional<double> parse_frame_keyframe(OutputLines& lines);   // "pts_time,key_frame" either way
std::optional<double> parse_showinfo_keyframe(OutputLines& lines);  // "... pts_time:12.5 ..."

// Ascending, dropping every time closer than 0.0005 s to the last one kept.
std::vector<double> sort_unique_times(std::vector<double> times);

std::expected<std::vector<double>, std::string> keyframes_blocking(FfmpegReady& ready,
                                                                   const std::string& path);

}  // namespace ardevo
