// Upscaling one image: the source made readable for the engine, one engine
// run, the result written where the user chose.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "upscale/job_steps.h"

namespace ardevo {

// Reports on "image-upscale-progress" and always ends with one final event,
// then releases the job state.
void run_image_upscale_job(UpscaleJobState& state, FfmpegReady& ffmpeg_ready,
                           const UpscaleReporter& reporter,
                           const UpscaleJobRequest& job);

// The source itself when the engine reads it (jpg, jpeg, png, webp in any
// case), else its first frame written by ffmpeg as `job_folder`/input.png.
std::expected<std::filesystem::path, std::string> prepare_upscale_source_image(
    const std::filesystem::path& ffmpeg, const std::filesystem::path& source,
    const std::filesystem::path& job_folder);

// The engine's "-f" value for an output path: jpg, webp or png.
std::string_view engine_output_format(const std::filesystem::path& output);

// One watched engine run on one image. Its log, beside the output, stays
// unless the run succeeded.
std::expected<void, std::string> run_engine_on_image(UpscaleJobState& state,
                                                     const UpscaleReporter& reporter,
                                                     const std::filesystem::path& program,
                                                     const UpscaleJobRequest& job,
                                                     const std::filesystem::path& input);

}  // namespace ardevo
