// Steps the image job and the video job share.
#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared_states.h"
#include "upscale/upscale.h"

namespace ardevo {

class UpscaleReporter;

// What a start command hands to its job.
struct UpscaleJobRequest {
  std::string input;
  std::string output;
  std::string model;
  std::string engine_model;  // the engine's name for `model`
  std::uint32_t scale = 0;
  UpscalerSource engine_source;  // where a missing engine is downloaded from
};

// Milliseconds since 1970 in decimal; "0" for a clock at or before 1970.
std::string job_time_stamp();

// Runs `work`; an exception escaping it is the step's worker failing and is
// reported with the step's own "task failed" text.
template <typename Work>
std::expected<void, std::string> run_step(Work&& work, std::string (*task_failed)(std::string_view)) {
  try {
    return work();
  } catch (const std::exception& error) {
    return std::unexpected(task_failed(error.what()));
  }
}

std::expected<void, std::string> unless_canceled(const UpscaleJobState& state);

// The ffmpeg that runs, provisioned first when none does. Found once per job:
// every look-up starts the program to ask its version.
std::expected<std::filesystem::path, std::string> make_ffmpeg_ready(FfmpegReady& ready);

// The engine is installed and has the model's files; answers the engine
// program's path. Checks the cancel flag after each step.
std::expected<std::filesystem::path, std::string> make_engine_ready(UpscaleJobState& state,
                                                                    const UpscaleReporter& reporter,
                                                                    const UpscaleJobRequest& job);

// The engine's command line: input, output, model, scale, tile 200, GPU 0,
// format, models folder.
std::vector<std::string> engine_arguments(const std::filesystem::path& program,
                                          const std::string& input, const std::string& output,
                                          const std::string& engine_model, std::uint32_t scale,
                                          std::string_view format);

// The engine's folder: the program's folder, "." when it has none.
std::filesystem::path engine_folder_of(const std::filesystem::path& program);

}  // namespace ardevo
