// What the video job must know of its source and output before it extracts
// a single frame, so that nothing it could have seen fails it hours later.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardevo {

struct VideoFacts {
  bool has_video = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string avg_frame_rate;  // as ffprobe wrote it ("24000/1001"); may be "0/0"
  std::uint64_t frame_count = 0;  // stated by the container, 0 when unknown
  double duration = 0;            // seconds, 0 when unknown
  std::optional<std::string> audio_codec{};  // the first audio stream's codec
};

// Reads ffprobe's JSON answer (streams and format).
std::optional<VideoFacts> parse_video_facts(std::string_view ffprobe_json);
// Runs ffprobe on the source; none when it can't be read as media.
std::optional<VideoFacts> probe_video_facts(const std::filesystem::path& source);

// The join's "-framerate": the exact rational ffprobe gave ("24000/1001"),
// "30" when it gave none usable.
std::string join_frame_rate(std::string_view avg_frame_rate);

// The output's container from its extension: mp4, m4v, mov or mkv (lower
// case); none for anything else.
std::optional<std::string> output_container(const std::filesystem::path& output);

// The join's audio options: "-c:a copy" when the container can hold the
// source's audio as it is, else AAC.
std::vector<std::string> join_audio_options(const std::optional<std::string>& audio_codec,
                                            std::string_view container);

// True when the two paths name the same file (or would, once created).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Bytes the extracted and upscaled frames are likely to take.
std::uint64_t estimate_frame_bytes(const VideoFacts& facts, std::uint32_t scale);
// The free bytes of the file system holding `folder`; none when unknown.
std::optional<std::uint64_t> free_bytes_at(const std::filesystem::path& folder);
// Refuses when the estimate and a safety margin exceed the free space.
std::expected<void, std::string> check_frame_space(std::uint64_t needed, std::uint64_t free);

}  // namespace ardevo
