// The upscaler's models: which ids the pages may ask for, the engine's name
// for each, the scales each allows and the files each needs.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace ardevo {

// Every model file an installed engine keeps in its "models" folder, in the
// order they are checked and installed.
inline constexpr std::array<std::string_view, 8> UPSCALE_MODEL_FILES = {
    "realesr-animevideov3-x2.param", "realesr-animevideov3-x2.bin",
    "realesr-animevideov3-x3.param", "realesr-animevideov3-x3.bin",
    "realesr-animevideov3-x4.param", "realesr-animevideov3-x4.bin",
    "realesrgan-x4plus.param",       "realesrgan-x4plus.bin",
};

// "x4plus" -> "realesrgan-x4plus", "animevideov3" -> "realesr-animevideov3";
// ids compare byte for byte.
std::expected<std::string, std::string> upscale_engine_model_name(std::string_view model);

// The (.param, .bin) file names of a model at a scale, or why that pair is
// not allowed.
std::expected<std::pair<std::string, std::string>, std::string> upscale_model_files(
    std::string_view model, std::uint32_t scale);

}  // namespace ardevo
