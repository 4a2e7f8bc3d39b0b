// The upscaling engine: where it lives, and fetching it with its models on
// first use.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/shared_states.h"

namespace ardevo {

class UpscaleReporter;

inline constexpr std::string_view UPSCALER_PROGRAM = "realesrgan-ncnn-vulkan";

// The engine project's Linux release: the program and its models under one
// top-level folder.
inline constexpr std::string_view UPSCALER_ARCHIVE_URL =
    "https://github.com/xinntao/Real-ESRGAN/releases/download/v0.2.5.0/"
    "realesrgan-ncnn-vulkan-20220424-ubuntu.zip";
// No digest is published for the archive, so none is pinned by default.
inline constexpr std::string_view UPSCALER_ARCHIVE_SHA256 = "";
// Environment variables that replace the two values above.
inline constexpr const char* UPSCALER_URL_ENV = "ARDEVO_UPSCALER_URL";
inline constexpr const char* UPSCALER_SHA256_ENV = "ARDEVO_UPSCALER_SHA256";
// No size is published either; a body larger than this ceiling, far above the
// program with its models, is refused before it can fill the disk.
inline constexpr std::uint64_t UPSCALER_ARCHIVE_SIZE_LIMIT = std::uint64_t{512} << 20;
// The downloaded archive's name inside the engine folder.
inline constexpr std::string_view UPSCALER_ARCHIVE_NAME = "realesrgan-linux.zip";

struct UpscalerSource {
  std::string url;
  std::string sha256;  // lower-case hex; empty = not pinned
};
UpscalerSource upscaler_source();

// app_data_dir() / "realesrgan", created when missing. Also the parent of the
// job folders.
std::expected<std::filesystem::path, std::string> upscale_runtime_dir();

// The folder holding the engine program: "realesrgan" beside our own
// executable when the program is there, else the app-data folder, made ready
// by downloading and unpacking the release when the program or a model file
// is missing. One download at a time; a cancel stops it, even while the
// transfer stalls.
std::expected<std::filesystem::path, std::string> ensure_upscale_runtime(
    UpscaleJobState& state, const UpscaleReporter& reporter);

// Copies model files found anywhere under `folder` into its "models" folder
// when they are missing there. Never fails.
void ensure_upscale_models(const std::filesystem::path& folder);

// Depth-first search for a file of that name, ASCII letter case ignored.
std::optional<std::filesystem::path> find_file_named(const std::filesystem::path& root,
                                                     std::string_view name);

// Moves (or, failing that, copies) the found program into place, executable.
std::expected<void, std::string> install_engine_executable(const std::filesystem::path& found,
                                                           const std::filesystem::path& target);

// Both model files of the model at that scale are in `folder` / "models".
std::expected<void, std::string> check_upscale_model_files(const std::filesystem::path& folder,
                                                           std::string_view model,
                                                           std::uint32_t scale);

// The download's percent: received share of the total, 5 without a total,
// never above 99.
double download_percent(std::uint64_t received, std::uint64_t total);

}  // namespace ardevo
