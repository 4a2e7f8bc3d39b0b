/*
 * Helpers both upscale jobs call in turn: naming the job folder, checking cancel, locating ffmpeg,
 * readying the engine and its model files, and building the engine's command line.
 * make_engine_ready returns the program path inside the engine folder. engine_folder_of and
 * engine_arguments use that path to set the working folder and the models path.
 */
#include "upscale/job_steps.h"

#include <chrono>

#include "ffmpeg/ffmpeg.h"
#include "upscale/job_state.h"
#include "upscale/runtime.h"
#include "upscale/upscale_messages.h"

namespace ardevo {

namespace fs = std::filesystem;

std::string job_time_stamp() {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // A count of zero or below, from a clock set at or before 1970, gives "0".
  return since_epoch.count() > 0 ? std::to_string(since_epoch.count()) : "0";
}

std::expected<void, std::string> unless_canceled(const UpscaleJobState& state) {
  if (state.cancel.load()) return std::unexpected(upscale_text::canceled());
  return {};
}

std::expected<fs::path, std::string> make_ffmpeg_ready(FfmpegReady& ready) {
  fs::path ffmpeg;
  auto ensured = run_step(
      [&]() -> std::expected<void, std::string> {
        auto tools = ensure_ffmpeg_tools(ready);
        if (!tools) return std::unexpected(tools.error());
        ffmpeg = tools->ffmpeg;
        return {};
      },
      upscale_text::ffmpeg_task_failed);
  if (!ensured) return std::unexpected(ensured.error());
  return ffmpeg;
}

std::expected<fs::path, std::string> make_engine_ready(UpscaleJobState& state,
                                                      const UpscaleReporter& reporter,
                                                      const UpscaleJobRequest& job) {
  auto folder = ensure_upscale_runtime(state, reporter, job.engine_source);
  // Cancel is checked after the possible download and again after the model check, so a cancel
  // during either one stops before the engine runs.
  if (!folder) return folder;
  if (auto go_on = unless_canceled(state); !go_on) return std::unexpected(go_on.error());
  if (auto models = check_upscale_model_files(*folder, job.model, job.scale); !models) {
    return std::unexpected(models.error());
  }
  if (auto go_on = unless_canceled(state); !go_on) return std::unexpected(go_on.error());
  return *folder / UPSCALER_PROGRAM;
}

fs::path engine_folder_of(const fs::path& program) {
  return program.has_parent_path() ? program.parent_path() : fs::path(".");
}

std::vector<std::string> engine_arguments(const fs::path& program, const std::string& input,
                                          const std::string& output,
                                          const std::string& engine_model, std::uint32_t scale,
                                          std::string_view format) {
  // Example: program "/r/up" at scale 4 gives "-s 4", "-t 200", "-g 0" and "-m /r/models".
  return {program.string(), "-i", input, "-o", output, "-n", engine_model, "-s",
          std::to_string(scale), "-t", "200", "-g", "0", "-f", std::string(format), "-m",
          (engine_folder_of(program) / "models").string()};
}

}  // namespace ardevo
