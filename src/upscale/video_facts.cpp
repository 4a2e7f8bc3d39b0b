/*
 * Reads the facts a video upscale needs from ffprobe's JSON output: first video stream size, frame
 * rate and frame count, first audio codec, and container duration. It then derives the join
 * settings from them: the frame rate text, the output container from the file extension, and
 * whether the audio can be copied or must be re-encoded. `probe_video_facts` runs ffprobe with a
 * time limit and hands its stdout to `parse_video_facts`. For disk space, `estimate_frame_bytes`
 * sizes the frame files, `free_bytes_at` asks the file system, and `check_frame_space` compares
 * the two with a fixed margin. No state is kept between calls.
 */
#include "upscale/video_facts.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/json_depth.h"
#include "ffmpeg/ffmpeg.h"
#include "platform/process.h"
#include "upscale/upscale_messages.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;

// `probe_video_facts` gives ffprobe at most this long before the run counts as failed.
constexpr auto kProbeTimeLimit = std::chrono::minutes(2);
// JPEG frames at the quality the job writes hold about half a byte per pixel;
// rounded up so the estimate errs on the safe side.
constexpr double kJpegBytesPerPixel = 0.5;
// Extra 256 MiB that `check_frame_space` demands on top of the frame estimate.
constexpr std::uint64_t kSpaceMargin = std::uint64_t{256} << 20;

// ffprobe writes `nb_frames` as a JSON string, so only a string made entirely of digits is
// accepted. "120" gives 120, while "N/A", "12a", "-5", a JSON number or an out-of-range value all
// give nullopt.
std::optional<std::uint64_t> parse_count(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  std::uint64_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return count;
}

// Accepts only "num/den" with both parts fully numeric and nonzero. "30000/1001" gives {30000,
// 1001}, while "0/0", "30" or "25/" give nullopt.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_rational(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::uint64_t num = 0;
  std::uint64_t den = 0;
  const auto a = std::from_chars(text.data(), text.data() + slash, num);
  const auto b = std::from_chars(text.data() + slash + 1, text.data() + text.size(), den);
  if (a.ec != std::errc() || a.ptr != text.data() + slash || b.ec != std::errc() ||
      b.ptr != text.data() + text.size() || num == 0 || den == 0) {
    return std::nullopt;
  }
  return std::pair{num, den};
}

// Each char is cast to unsigned char before `std::tolower`, because passing a negative char value
// is undefined behavior.
std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Returns nullopt only when the JSON can't be parsed or its root isn't an object. A file with no
// video stream still yields facts, with `has_video` false. Only the first video stream and the
// first audio stream are read. Missing width, height or `nb_frames` become 0. An audio stream
// without `codec_name` still sets `audio_codec`, to an empty string. Duration is kept only when it
// parses as a finite positive number, and text after the number is not checked.
std::optional<VideoFacts> parse_video_facts(std::string_view ffprobe_json) {
  const auto root = parse_outside_json(ffprobe_json);
  if (!root || !root->is_object()) return std::nullopt;
  VideoFacts facts;
  for (const auto& stream : root->value("streams", nlohmann::json::array())) {
    if (!stream.is_object()) continue;
    const std::string type = stream.value("codec_type", "");
    if (type == "video" && !facts.has_video) {
      facts.has_video = true;
      facts.width = stream.value("width", 0u);
      facts.height = stream.value("height", 0u);
      facts.avg_frame_rate = stream.value("avg_frame_rate", "");
      facts.frame_count = parse_count(stream.value("nb_frames", nlohmann::json())).value_or(0);
    } else if (type == "audio" && !facts.audio_codec) {
      facts.audio_codec = stream.value("codec_name", "");
    }
  }
  if (const auto format = root->find("format"); format != root->end() && format->is_object()) {
    const std::string duration = format->value("duration", "");
    double seconds = 0;
    const auto [end, error] =
        std::from_chars(duration.data(), duration.data() + duration.size(), seconds);
    if (error == std::errc() && std::isfinite(seconds) && seconds > 0) facts.duration = seconds;
  }
  return facts;
}

// ffprobe runs quietly (-v error) and prints only the requested stream and format entries as JSON.
// A failed spawn, a failed run or a non-success exit gives nullopt, and stdout is then parsed as
// above.
std::optional<VideoFacts> probe_video_facts(const fs::path& source) {
  SpawnOptions options;
  options.argv = {resolve_ffprobe_path().string(), "-v", "error", "-show_entries",
                  "stream=codec_type,codec_name,width,height,avg_frame_rate,nb_frames:"
                  "format=duration",
                  "-of", "json", source.string()};
  RunLimits limits;
  limits.timeout = kProbeTimeLimit;
  auto run = run_process(options, limits);
  if (!run || !run->status.success()) return std::nullopt;
  return parse_video_facts(run->out);
}

// A parsable rate is rebuilt from its parsed numbers, so "30000/1001" stays "30000/1001". Anything
// else, such as "0/0" or an empty string, falls back to "30".
std::string join_frame_rate(std::string_view avg_frame_rate) {
  auto rational = parse_rational(avg_frame_rate);
  if (!rational) return "30";
  return std::to_string(rational->first) + "/" + std::to_string(rational->second);
}

// Takes the text after the last dot of the file name, lowercased. "Clip.MP4" gives "mp4". A name
// with no dot, or whose only dot is the first character such as ".mp4", gives nullopt, as does any
// extension other than the four listed.
std::optional<std::string> output_container(const fs::path& output) {
  const std::string name = output.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  const std::string extension = lower(name.substr(dot + 1));
  for (std::string_view known : {"mp4", "m4v", "mov", "mkv"}) {
    if (extension == known) return extension;
  }
  return std::nullopt;
}

// With no audio stream, or any codec in mkv, the audio is copied. mov also copies the five common
// codecs and any "pcm_" codec. Other containers copy the common codecs plus opus and flac.
// Everything else, including an empty codec name, is re-encoded to AAC at 192k. For example,
// pcm_s16le into mov is copied, but into mp4 it becomes AAC.
std::vector<std::string> join_audio_options(const std::optional<std::string>& audio_codec,
                                            std::string_view container) {
  const std::vector<std::string> copy{"-c:a", "copy"};
  if (!audio_codec || container == "mkv") return copy;
  const std::string& codec = *audio_codec;
  static constexpr std::array<std::string_view, 5> kCommon = {"aac", "mp3", "ac3", "eac3", "alac"};
  const bool common = std::ranges::find(kCommon, codec) != kCommon.end();
  const bool fits = container == "mov" ? common || codec.starts_with("pcm_")
                                       : common || codec == "opus" || codec == "flac";
  if (fits) return copy;
  return {"-c:a", "aac", "-b:a", "192k"};
}

// `fs::equivalent` only succeeds when both paths exist. The fallback compares normalized absolute
// paths, so an output path naming the source counts as the same file even when one of them can't
// be checked on disk.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error) && !error) return true;
  const fs::path left = fs::weakly_canonical(fs::absolute(a, error), error);
  const fs::path right = fs::weakly_canonical(fs::absolute(b, error), error);
  return left == right;
}

// Estimates the bytes for the extracted frames and the upscaled frames together, hence the factor
// 1 + scale². Without a frame count, frames are taken as ceil(duration × rate), with the rate
// defaulting to 30. For example, 1920×1080 with 300 frames at scale 2 gives 2,073,600 × 5 × 300 ×
// 0.5 = 1,555,200,000 bytes.
std::uint64_t estimate_frame_bytes(const VideoFacts& facts, std::uint32_t scale) {
  double frames = static_cast<double>(facts.frame_count);
  if (frames == 0) {
    double rate = 30;
    if (auto rational = parse_rational(facts.avg_frame_rate)) {
      rate = static_cast<double>(rational->first) / static_cast<double>(rational->second);
    }
    frames = std::ceil(facts.duration * rate);
  }
  const double pixels = static_cast<double>(facts.width) * facts.height;
  const double bytes = frames * pixels * (1.0 + double(scale) * scale) * kJpegBytesPerPixel;
  // Converting a double above UINT64_MAX (about 1.845e19) to an integer is undefined behavior, so
  // larger estimates are clamped to UINT64_MAX.
  return bytes >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(bytes);
}

// `f_bavail` counts the blocks available to unprivileged users and is multiplied by the fragment
// size. If `statvfs` fails, for example on a missing folder, the result is nullopt.
std::optional<std::uint64_t> free_bytes_at(const fs::path& folder) {
  struct statvfs info{};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::expected<void, std::string> check_frame_space(std::uint64_t needed, std::uint64_t free) {
  // The first test keeps `needed + kSpaceMargin` from overflowing, so a clamped UINT64_MAX
  // estimate always fails. For example, with needed = 1 GiB and free = 1.2 GiB, 1.25 GiB is over
  // the free space, so the check fails.
  if (needed > UINT64_MAX - kSpaceMargin || needed + kSpaceMargin > free) {
    return std::unexpected(upscale_text::not_enough_space(needed, free));
  }
  return {};
}

}  // namespace ardevo
