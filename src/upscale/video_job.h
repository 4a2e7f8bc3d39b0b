// Upscaling a whole video: ffmpeg writes every frame as a JPEG image, the
// engine upscales the folder, ffmpeg joins the frames at the source's exact
// frame rate with the source's audio.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "upscale/job_steps.h"

namespace ardevo {

// Reports on "upscale-progress" and always ends with one final event, then
// releases the job state. The job folder is gone when it ends.
void run_video_upscale_job(UpscaleJobState& state, FfmpegReady& ffmpeg_ready,
                           const UpscaleReporter& reporter,
                           const UpscaleJobRequest& job);

// The stage command lines.
std::vector<std::string> extract_arguments(const std::filesystem::path& ffmpeg,
                                           const std::string& source,
                                           const std::filesystem::path& extract_folder);
std::vector<std::string> join_arguments(const std::filesystem::path& ffmpeg,
                                        const std::filesystem::path& upscaled_folder,
                                        const std::string& source, const std::string& output,
                                        const std::string& frame_rate,
                                        const std::vector<std::string>& audio_options);

// Progress of the stages from frame counts.
double extract_percent(std::uint64_t frames);
double upscale_percent(std::uint64_t done, std::uint64_t total);

}  // namespace ardevo
