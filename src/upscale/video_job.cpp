/*
 * Runs one video upscale from request to final event. Once ffmpeg, the engine and the runtime
 * folder are ready, local checks and a probe of the source settle a JoinPlan before any child
 * starts. Three watched children then run in order inside a per-job folder: ffmpeg extracts
 * numbered JPEGs into "extract", the engine writes upscaled frames into "upscaled", and ffmpeg
 * joins them with the source's audio. The extracted count flows into the upscale stage, which
 * refuses a different count. Cancellation is checked between stages, and the job folder is removed
 * whatever the outcome.
 */
#include "upscale/video_job.h"

#include "core/messages.h"
#include "upscale/child_watch.h"
#include "upscale/frame_count.h"
#include "upscale/job_state.h"
#include "upscale/runtime.h"
#include "upscale/upscale_messages.h"
#include "upscale/video_facts.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace text = upscale_text;

// A status error reads as false instead of throwing, and a directory is not a file.
bool is_file(const fs::path& path) {
  std::error_code error;
  const auto status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

// What the checks before the stages settle for the join.
struct JoinPlan {
  std::filesystem::path ffmpeg;
  std::string frame_rate;
  std::vector<std::string> audio_options;
};

// The cheap local checks come before the ffprobe run, so a missing source, unknown extension or
// output equal to the source fails without starting a process. The space check runs only when the
// free size is known; an unknown free size lets the job go on.
std::expected<JoinPlan, std::string> check_before_stages(const UpscaleJobRequest& job,
                                                         const fs::path& runtime_folder,
                                                         const fs::path& ffmpeg) {
  if (!is_file(job.input)) return std::unexpected(text::source_video_missing());
  const auto container = output_container(job.output);
  if (!container) return std::unexpected(text::output_extension_unknown());
  // The join passes -y, so without this check it would overwrite the very source it reads.
  if (same_file(job.input, job.output)) return std::unexpected(text::output_is_source());
  const auto facts = probe_video_facts(job.input);
  if (!facts || !facts->has_video) return std::unexpected(text::source_not_a_video());
  if (auto free = free_bytes_at(runtime_folder)) {
    if (auto room = check_frame_space(estimate_frame_bytes(*facts, job.scale), *free); !room) {
      return std::unexpected(room.error());
    }
  }
  return JoinPlan{ffmpeg, join_frame_rate(facts->avg_frame_rate),
                  join_audio_options(facts->audio_codec, *container)};
}

// Returns the number of JPEGs written, which becomes the total the upscale stage must reproduce;
// the folder is created here so ffmpeg has somewhere to write.
std::expected<std::uint64_t, std::string> extract_video_frames(UpscaleJobState& state,
                                                               const UpscaleReporter& reporter,
                                                               const fs::path& ffmpeg,
                                                               const std::string& source,
                                                               const fs::path& extract) {
  std::error_code error;
  fs::create_directories(extract, error);
  if (error) return std::unexpected(text::temp_folder_failed(os_error_text(error)));
  FrameCounter counter(extract);
  WatchedRun run;
  run.argv = extract_arguments(ffmpeg, source, extract);
  run.log = extract.parent_path() / "extract.log";
  run.start_failed = text::extract_start_failed;
  // Captures the counter by reference while the child is watched; e.g. 12 frames so far report
  // 17%.
  run.on_poll = [&] {
    const std::uint64_t frames = counter.count();
    reporter.emit(UPSCALE_PROGRESS_EVENT,
                  {"extract", text::extracting_frames(frames), extract_percent(frames)});
  };
  if (auto watched = watch_upscale_child(state, run); !watched) {
    return std::unexpected(watched.error());
  }
  // Counted again after exit because the last poll may miss frames written just before ffmpeg
  // ended; zero means it exited cleanly yet produced nothing.
  const std::uint64_t frames = count_jpg_frames(extract);
  if (frames == 0) return std::unexpected(text::no_frames_extracted());
  return frames;
}

// The engine reads the whole extract folder and runs with its own folder as working directory;
// total must be the extracted count, since it drives both the percent and the completeness check.
std::expected<void, std::string> upscale_video_frames(UpscaleJobState& state,
                                                      const UpscaleReporter& reporter,
                                                      const fs::path& program,
                                                      const UpscaleJobRequest& job,
                                                      const fs::path& extract,
                                                      const fs::path& upscaled,
                                                      std::uint64_t total) {
  std::error_code error;
  fs::create_directories(upscaled, error);
  if (error) return std::unexpected(text::output_folder_failed(os_error_text(error)));
  FrameCounter counter(upscaled);
  WatchedRun run;
  run.argv = engine_arguments(program, extract.string(), upscaled.string(), job.engine_model,
                              job.scale, "jpg");
  run.working_directory = engine_folder_of(program);
  run.log = upscaled.parent_path() / "upscale.log";
  run.start_failed = text::upscale_start_failed;
  run.on_poll = [&] {
    const std::uint64_t done = counter.count();
    reporter.emit(UPSCALE_PROGRESS_EVENT,
                  {"upscale", text::upscaling_frames(done, total), upscale_percent(done, total)});
  };
  if (auto watched = watch_upscale_child(state, run); !watched) return watched;
  // An engine that stops partway may still exit 0; a video joined from the
  // frames it wrote would be shorter than the source.
  const std::uint64_t written = count_jpg_frames(upscaled);
  if (written == 0) return std::unexpected(text::upscale_result_empty());
  if (written != total) return std::unexpected(text::upscale_frames_missing(written, total));
  return {};
}

// The join has no frame count to report, so it shows 90% once and 95% on each poll; the is_file
// check catches an ffmpeg that exits 0 without writing the output.
std::expected<void, std::string> join_upscaled_frames(UpscaleJobState& state,
                                                      const UpscaleReporter& reporter,
                                                      const fs::path& upscaled,
                                                      const UpscaleJobRequest& job,
                                                      const JoinPlan& plan) {
  reporter.emit(UPSCALE_PROGRESS_EVENT, {"mux", text::joining_video(), 90});
  WatchedRun run;
  run.argv = join_arguments(plan.ffmpeg, upscaled, job.input, job.output,
                            plan.frame_rate, plan.audio_options);
  run.log = upscaled.parent_path() / "mux.log";
  run.start_failed = text::join_start_failed;
  run.on_poll = [&] {
    reporter.emit(UPSCALE_PROGRESS_EVENT, {"mux", text::joining_video(), 95});
  };
  if (auto watched = watch_upscale_child(state, run); !watched) return watched;
  if (!is_file(job.output)) return std::unexpected(text::output_not_created());
  return {};
}

// total is written by the extract step's lambda and read by the upscale step's, so the steps must
// run in this order; each is handed to run_step with its own failure text.
std::expected<void, std::string> run_stages(UpscaleJobState& state, const UpscaleReporter& reporter,
                                            const UpscaleJobRequest& job, const fs::path& program,
                                            const fs::path& job_folder, const JoinPlan& plan) {
  const fs::path extract = job_folder / "extract";
  const fs::path upscaled = job_folder / "upscaled";
  std::uint64_t total = 0;
  auto extracted = run_step(
      [&]() -> std::expected<void, std::string> {
        auto frames = extract_video_frames(state, reporter, plan.ffmpeg, job.input, extract);
        if (!frames) return std::unexpected(frames.error());
        total = *frames;
        return {};
      },
      text::extract_task_failed);
  if (!extracted) return extracted;
  // A cancel arriving after a stage succeeded stops the job before the next child starts.
  if (auto go_on = unless_canceled(state); !go_on) return go_on;
  auto upscaled_frames = run_step(
      [&] {
        return upscale_video_frames(state, reporter, program, job, extract, upscaled, total);
      },
      text::upscale_task_failed);
  if (!upscaled_frames) return upscaled_frames;
  if (auto go_on = unless_canceled(state); !go_on) return go_on;
  return run_step([&] { return join_upscaled_frames(state, reporter, upscaled, job, plan); },
                  text::join_task_failed);
}

}  // namespace

// -fps_mode passthrough passes each decoded frame on without duplicating or dropping, so the JPEG
// count follows the source; -qscale:v 2 asks for high JPEG quality. The %08d pattern must match
// the one the join reads.
std::vector<std::string> extract_arguments(const fs::path& ffmpeg, const std::string& source,
                                           const fs::path& extract_folder) {
  return {ffmpeg.string(), "-hide_banner", "-loglevel", "error", "-y", "-i", source,
          "-qscale:v", "2", "-fps_mode", "passthrough", (extract_folder / "%08d.jpg").string()};
}

// Input 0 is the upscaled sequence at the source's rate, input 1 the source; "1:a?" maps its audio
// only when there is any, so a silent source still joins.
std::vector<std::string> join_arguments(const fs::path& ffmpeg, const fs::path& upscaled_folder,
                                        const std::string& source, const std::string& output,
                                        const std::string& frame_rate,
                                        const std::vector<std::string>& audio_options) {
  std::vector<std::string> argv{ffmpeg.string(), "-hide_banner", "-loglevel", "error", "-y",
                                "-framerate", frame_rate,
                                "-i", (upscaled_folder / "%08d.jpg").string(),
                                "-i", source, "-map", "0:v:0", "-map", "1:a?",
                                "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18"};
  // Audio options and -shortest are output options, so they sit after the inputs and before the
  // output path, which must come last.
  argv.insert(argv.end(), audio_options.begin(), audio_options.end());
  argv.insert(argv.end(), {"-shortest", output});
  return argv;
}

// With no total known yet, frames map straight to percent: 0 gives 5, 12 gives 17, 30 or more
// stays at 35.
double extract_percent(std::uint64_t frames) {
  return frames >= 30 ? 35.0 : static_cast<double>(frames + 5);
}

// Spans 35 to 85%, e.g. 50 of 200 gives 47.5; a zero total holds at 35 instead of dividing by
// zero.
double upscale_percent(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 35;
  return 35 + 50 * static_cast<double>(done) / static_cast<double>(total);
}

// Every exit of the immediately invoked lambda yields one result, so finish_upscale_job is reached
// once whichever step failed.
void run_video_upscale_job(UpscaleJobState& state, FfmpegReady& ffmpeg_ready,
                           const UpscaleReporter& reporter,
                           const UpscaleJobRequest& job) {
  reporter.emit(UPSCALE_PROGRESS_EVENT, {"prepare", text::preparing(), 1});
  auto result = [&]() -> std::expected<void, std::string> {
    auto ffmpeg = make_ffmpeg_ready(ffmpeg_ready);
    if (!ffmpeg) return std::unexpected(ffmpeg.error());
    auto program = make_engine_ready(state, reporter, job);
    if (!program) return std::unexpected(program.error());
    auto runtime = upscale_runtime_dir();
    if (!runtime) return std::unexpected(runtime.error());
    auto plan = check_before_stages(job, *runtime, *ffmpeg);
    if (!plan) return std::unexpected(plan.error());
    const fs::path job_folder = *runtime / ("job-" + job_time_stamp());
    auto staged = run_stages(state, reporter, job, *program, job_folder, *plan);
    std::error_code error;
    // The error_code overload ignores a cleanup failure so it never replaces the stages' own
    // result; it runs after success and failure alike.
    fs::remove_all(job_folder, error);
    return staged;
  }();
  finish_upscale_job(state, reporter, UPSCALE_PROGRESS_EVENT, result, text::upscale_finished());
}

}  // namespace ardevo
