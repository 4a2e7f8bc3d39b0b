// The upscale room: AI upscaling of images and videos with the downloaded
// engine, one job at a time. Other rooms use the command registration; the
// transcription reads UpscaleJobState's busy flag directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ardevo {

class CommandRegistry;

// The engine project's Linux release: the program and its models under one
// top-level folder.
inline constexpr std::string_view UPSCALER_ARCHIVE_URL =
    "https://github.com/xinntao/Real-ESRGAN/releases/download/v0.2.5.0/"
    "realesrgan-ncnn-vulkan-20220424-ubuntu.zip";
// No digest is published for the archive, so none is pinned by default.
inline constexpr std::string_view UPSCALER_ARCHIVE_SHA256 = "";

struct UpscalerSource {
  std::string url{UPSCALER_ARCHIVE_URL};
  std::string sha256{UPSCALER_ARCHIVE_SHA256};  // hex; empty = not pinned
};

// Where the engine is downloaded from and what the machine's GPU is taken to
// be. The shipped program keeps the defaults; a test program points the
// address at a local stand-in.
struct UpscaleSettings {
  UpscalerSource upscaler;
  // Replaces the GPU probe when set.
  std::optional<bool> gpu_probe;
};

// check_upscale_support, prepare_upscale_runtime, start_image_upscale,
// start_upscale, cancel_upscale.
void register_upscale_commands(CommandRegistry& registry, UpscaleSettings settings = {});

}  // namespace ardevo
