/*
 * Maps the model ids the pages send to the engine's model names, and to the file pair each allowed
 * scale needs.
 */
#include "upscale/models.h"

#include "upscale/upscale_messages.h"

namespace ardevo {

std::expected<std::string, std::string> upscale_engine_model_name(std::string_view model) {
  if (model == "x4plus") return "realesrgan-x4plus";
  if (model == "animevideov3") return "realesr-animevideov3";
  return std::unexpected(upscale_text::unsupported_model());
}

std::expected<std::pair<std::string, std::string>, std::string> upscale_model_files(
    std::string_view model, std::uint32_t scale) {
  if (model == "x4plus") {
    if (scale != 4) return std::unexpected(upscale_text::x4plus_scale_only());
    return std::pair<std::string, std::string>{"realesrgan-x4plus.param", "realesrgan-x4plus.bin"};
  }
  if (model == "animevideov3") {
    // animevideov3 has one file pair per scale: scale 3 gives realesr-animevideov3-x3.param and
    // .bin. x4plus accepts only scale 4.
    if (scale < 2 || scale > 4) return std::unexpected(upscale_text::animevideov3_scales_only());
    const std::string stem = "realesr-animevideov3-x" + std::to_string(scale);
    return std::pair<std::string, std::string>{stem + ".param", stem + ".bin"};
  }
  return std::unexpected(upscale_text::unsupported_model());
}

}  // namespace ardevo
