#include "media/trim.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/file_checks.h"
#include "core/utf8_text.h"
#include "ffmpeg/ffmpeg.h"
#include "media/media_messages.h"
#include "media/tool_runs.h"

namespace ardevo {
namespace {

// A stream copy is bound by the disk; an hour is far beyond any real trim.
constexpr int TRIM_LIMIT_MINUTES = 60;

}  // namespace

std::string three_decimals(double seconds) {
  char buffer[64];
  // glibc's printf rounds the exact binary value correctly.
  const int length = std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) return buffer;
  std::string wide(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  std::snprintf(wide.data(), wide.size(), "%.3f", seconds);
  wide.pop_back();
  return wide;
}

std::vector<std::string> trim_ffmpeg_args(const std::string& input, const std::string& output,
                                          double start, double end) {
  return {"-y",
          "-ss",
          three_decimals(start),
          "-i",
          input,
          "-t",
          three_decimals(end - start),
          "-c",
          "copy",
          "-map",
          "0",
          "-avoid_negative_ts",
          "make_zero",
          output};
}

std::expected<void, std::string> trim_blocking(const std::string& input, const std::string& output,
                                               double start, double end) {
  if (!is_existing_non_folder(input)) return std::unexpected(media_text::input_video_not_found());
  if (!std::isfinite(start) || !std::isfinite(end) || start >= end) {
    return std::unexpected(media_text::invalid_trim_range());
  }
  if (folder_part_missing(output)) return std::unexpected(media_text::output_folder_not_found());
  // ffmpeg would truncate the source before reading it.
  if (is_same_file(input, output)) return std::unexpected(media_text::trim_output_is_input());

  std::vector<std::string> argv{resolve_ffmpeg_path().string()};
  for (auto& argument : trim_ffmpeg_args(input, output, start, end))
    argv.push_back(std::move(argument));
  const auto run = run_tool(argv, std::chrono::minutes(TRIM_LIMIT_MINUTES));
  if (!run) return std::unexpected(media_text::trim_start_failed(run.error()));
  if (run->timed_out) {
    return std::unexpected(
        media_text::trim_failed(media_text::tool_time_limit("ffmpeg", TRIM_LIMIT_MINUTES)));
  }
  if (!run->status.success())
    return std::unexpected(media_text::trim_failed(to_valid_utf8(run->err)));
  if (!is_existing_non_folder(output)) return std::unexpected(media_text::output_not_created());
  return {};
}

}  // namespace ardevo
