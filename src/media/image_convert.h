// Converting an image file to JPEG, PNG, WebP or AVIF with ffmpeg.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardevo {

struct FfmpegReady;

// The requested quality limited to 1..100 (0 counts as 1).
std::uint32_t effective_quality(std::uint32_t quality);
// The encoders' own scales for an effective quality.
int avif_rate_factor(std::uint32_t q);  // 0 (best) .. 63
int jpeg_quantiser(std::uint32_t q);    // 1 (best) .. 31

// "jpeg", "png", "webp" or "avif" for a requested format ("JPG" -> "jpeg").
std::optional<std::string> target_image_format(std::string_view format);

// ffmpeg's arguments between the input and the output for a target format.
std::vector<std::string> image_format_args(std::string_view target, std::uint32_t q);

std::expected<void, std::string> convert_image_blocking(FfmpegReady& ready,
                                                        const std::string& input,
                                                        const std::string& output,
                                                        const std::string& format,
                                                        std::uint32_t quality);

}  // namespace ardevo
