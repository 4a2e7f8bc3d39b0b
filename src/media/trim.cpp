/*
 * Copies a time range of a video into a new file without re-encoding. trim_blocking validates the
 * input, the range and the output path, puts ffmpeg's program before trim_ffmpeg_args, runs the
 * command with run_tool and then checks that the output appeared.
 */
#include "media/trim.h"

#include <cmath>
#include <cstdio>

#include "core/file_checks.h"
#include "core/utf8_text.h"
#include "ffmpeg/ffmpeg.h"
#include "media/media_messages.h"
#include "media/tool_runs.h"

namespace ardevo {

// Formats into a stack buffer first. Only text too long for it, as for 1e300, is measured and
// formatted again into a string of that length. 62.5004 gives "62.500".
std::string three_decimals(double seconds) {
  char buffer[64];
  // glibc's printf rounds the exact binary value correctly.
  const int length = std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) return buffer;
  std::string wide(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  std::snprintf(wide.data(), wide.size(), "%.3f", seconds);
  // Removes the terminating NUL that snprintf put in the extra slot.
  wide.pop_back();
  return wide;
}

std::vector<std::string> trim_ffmpeg_args(const std::string& input, const std::string& output,
                                          double start, double end) {
  // -ss before -i seeks in the input and -t is a length, so start 1.25 and end 4 give "-ss 1.250
  // -t 2.750".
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

std::expected<void, std::string> trim_blocking(FfmpegReady& ready, const std::string& input,
                                               const std::string& output, double start, double end) {
  if (!is_existing_non_folder(input)) return std::unexpected(text(media_text::INPUT_VIDEO_NOT_FOUND));
  // The isfinite checks reject NaN and infinities. A start equal to the end is an empty range and
  // is also refused.
  if (!std::isfinite(start) || !std::isfinite(end) || start >= end) {
    return std::unexpected(text(media_text::INVALID_TRIM_RANGE));
  }
  if (folder_part_missing(output)) return std::unexpected(text(media_text::OUTPUT_FOLDER_NOT_FOUND));
  // ffmpeg would truncate the source before reading it.
  if (is_same_file(input, output)) return std::unexpected(text(media_text::TRIM_OUTPUT_IS_INPUT));

  std::vector<std::string> argv{ffmpeg_program(ready).string()};
  for (auto& argument : trim_ffmpeg_args(input, output, start, end))
    argv.push_back(std::move(argument));
  const auto run = run_tool(argv);
  if (!run) return std::unexpected(text(media_text::TRIM_START_FAILED, run.error()));
  if (!run->status.success())
    return std::unexpected(text(media_text::TRIM_FAILED, to_valid_utf8(run->err)));
  if (!is_existing_non_folder(output)) return std::unexpected(text(media_text::OUTPUT_NOT_CREATED));
  return {};
}

}  // namespace ardevo
