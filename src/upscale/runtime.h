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
#include "upscale/upscale.h"

namespace ardevo {

class UpscaleReporter;

inline constexpr std::string_view UPSCALER_PROGRAM = "realesrgan-ncnn-vulkan";

// No size is published for the upscaler archive; a body larger than this
// ceiling, far above the program with its models, is refused before it can
// fill the disk.
inline constexpr std::uint64_t UPSCALER_ARCHIVE_SIZE_LIMIT = std::uint64_t{512} << 20;
// The downloaded archive's name inside the engine folder.
inline constexpr std::string_view UPSCALER_ARCHIVE_NAME = "realesrgan-linux.zip";


// app_data_dir() / "realesrgan", created when missing. Also the parent of the
// job folders.
std::expected<std::filesystem::path, std::string> upscale_runtime_dir();

// The folder holding the engine program: "realesrgan" beside our own
// executable when the program is there, else the app-data folder, made ready
// by downloading and unpacking the release from `source` when the program or
// a model file is missing. One download at a time; a cancel stops it, even while the
// transfer stalls.
std::expected<std::filesystem::path, std::string> ensure_upscale_runtime(
    UpscaleJobState& state, const UpscaleReporter& reporter, const UpscalerSource& source);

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
