/*
 * Converts one image file to JPEG, PNG, WebP or AVIF by running ffmpeg once with an argument list
 * chosen per target format. convert_image_blocking checks the source file and its extension, the
 * target format, the output folder and whether input and output are the same file, all before it
 * looks for ffmpeg. It then clamps the quality with effective_quality, and image_format_args maps
 * it through jpeg_quantiser or avif_rate_factor, while WebP takes the clamped value directly. The
 * command is ffmpeg, -y, -i input, the format arguments, then the output path. A conversion counts
 * as done only when the exit status is a success and a regular file exists at the output.
 */
#include "media/image_convert.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/ascii.h"
#include "core/file_checks.h"
#include "core/path_parts.h"
#include "core/utf8_text.h"
#include "ffmpeg/ffmpeg.h"
#include "media/media_messages.h"
#include "media/tool_runs.h"

namespace ardevo {
namespace {

// Compared with the lowercased extension, so "JPG" and "Jpeg" also match; there is no entry for
// other names such as "jfif".
constexpr std::array<std::string_view, 5> SOURCE_EXTENSIONS{"jpg", "jpeg", "png", "webp", "avif"};

bool has_convertible_extension(std::string_view path) {
  const auto name = last_component(path);
  if (!name) return false;
  const auto extension = extension_of_name(*name);
  // A name with no extension, or an extension that is not valid UTF-8, is refused before lowering.
  if (!extension || !is_valid_utf8(*extension)) return false;
  const std::string lowered = lower_ascii(*extension);
  return std::find(SOURCE_EXTENSIONS.begin(), SOURCE_EXTENSIONS.end(), lowered) !=
         SOURCE_EXTENSIONS.end();
}

// 'scale' × (100 − q) / 99, rounded half away from zero.
int scaled_loss(double scale, std::uint32_t q) {
  // Worked numbers: scale 63 with q 50 gives 63 × 50 / 99 = 31.82, which rounds to 32; q 100 gives
  // 0 and q 1 gives the full scale.
  return static_cast<int>(std::lround(scale * (100.0 - q) / 99.0));
}

}  // namespace

// Called by convert_image_blocking before any per-format mapping, so the mappings below only ever
// see 1..100.
std::uint32_t effective_quality(std::uint32_t quality) {
  return std::clamp<std::uint32_t>(quality, 1, 100);
}

// q 100 gives 0 and q 1 gives 63; the clamp only bites when a q outside 1..100 is passed directly.
int avif_rate_factor(std::uint32_t q) { return std::clamp(scaled_loss(63.0, q), 0, 63); }

// The +1 moves the range to 1..31. For example, q 75 gives round(30 × 25 / 99) = round(7.58) = 8,
// then 9; q 100 gives 1 and q 1 gives 31.
int jpeg_quantiser(std::uint32_t q) { return std::clamp(scaled_loss(30.0, q) + 1, 1, 31); }

std::optional<std::string> target_image_format(std::string_view format) {
  std::string lowered = lower_ascii(format);
  // Normalising "jpg" first lets "JPG" and "jpeg" lead to the same argument list.
  if (lowered == "jpg") lowered = "jpeg";
  if (lowered == "jpeg" || lowered == "png" || lowered == "webp" || lowered == "avif")
    return lowered;
  return std::nullopt;
}

std::vector<std::string> image_format_args(std::string_view target, std::uint32_t q) {
  if (target == "jpeg") {
    // The yuvj420p pixel format samples colour at half resolution, so odd sizes are cut down to
    // even ones first; a 101 × 75 image becomes 100 × 74.
    return {"-vf",       "scale=trunc(iw/2)*2:trunc(ih/2)*2,format=yuvj420p",
            "-c:v",      "mjpeg",
            "-q:v",      std::to_string(jpeg_quantiser(q)),
            "-frames:v", "1"};
  }
  // PNG is lossless, so q is not used here.
  if (target == "png") return {"-c:v", "png", "-frames:v", "1"};
  if (target == "webp") {
    return {"-c:v", "libwebp",   "-quality", std::to_string(q), "-compression_level",
            "4",    "-frames:v", "1"};
  }
  // Every target other than jpeg, png and webp gets the AV1 still-picture arguments;
  // target_image_format only lets "avif" through to this point.
  return {
      "-c:v",      "libaom-av1", "-still-picture", "1", "-crf", std::to_string(avif_rate_factor(q)),
      "-cpu-used", "6",          "-frames:v",      "1"};
}

std::expected<void, std::string> convert_image_blocking(FfmpegReady& ready,
                                                        const std::string& input,
                                                        const std::string& output,
                                                        const std::string& format,
                                                        std::uint32_t quality) {
  // A missing path or a non-regular file, such as a directory, fails here before any extension
  // check.
  if (!is_existing_regular_file(input))
    return std::unexpected(text(media_text::SOURCE_IMAGE_NOT_FOUND));
  if (!has_convertible_extension(input)) {
    return std::unexpected(text(media_text::SOURCE_KIND_NOT_CONVERTIBLE));
  }
  // An unknown format fails before the output folder is checked, so the format error wins when
  // both are wrong.
  const auto target = target_image_format(format);
  if (!target) return std::unexpected(text(media_text::UNSUPPORTED_FORMAT));
  if (folder_part_missing(output)) return std::unexpected(text(media_text::SAVE_FOLDER_NOT_FOUND));
  // ffmpeg would truncate the source before reading it.
  if (is_same_file(input, output))
    return std::unexpected(text(media_text::CONVERSION_OUTPUT_IS_SOURCE));
  // ffmpeg is looked up only after every input check has passed, so bad requests never start a
  // search for the tool.
  const auto ffmpeg = locate_ffmpeg(ready);
  if (!ffmpeg) return std::unexpected(text(media_text::FFMPEG_NOT_FOUND));
  const std::uint32_t q = effective_quality(quality);
  // Paths arrive as JSON strings, so they are always Unicode text here.

  std::vector<std::string> argv{ffmpeg->string(), "-y", "-i", input};
  // The format arguments sit between the input and the output path because ffmpeg applies options
  // to the file that follows them.
  for (auto& argument : image_format_args(*target, q)) argv.push_back(std::move(argument));
  argv.push_back(output);
  const auto run = run_tool(argv);
  // The run could not be started at all; the error from run_tool goes into the message unchanged.
  if (!run) return std::unexpected(text(media_text::IMAGE_CONVERSION_START_FAILED, run.error()));
  if (!run->status.success()) {
    // ffmpeg's stderr becomes the cause, made valid UTF-8 first so that it can go into the text of
    // the message.
    return std::unexpected(text(media_text::IMAGE_CONVERSION_FAILED, to_valid_utf8(run->err)));
  }
  // A successful exit is not taken on trust alone: the output must exist as a regular file.
  if (!is_existing_regular_file(output)) return std::unexpected(text(media_text::OUTPUT_NOT_CREATED));
  return {};
}

}  // namespace ardevo
