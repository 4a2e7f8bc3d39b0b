/*
 * Runs one image upscale job. run_image_upscale_job readies ffmpeg and the engine, makes a job
 * folder and calls upscale_image, which converts the source when needed and then runs
 * run_engine_on_image. The engine writes to a fresh hidden file beside the output, owned by an
 * EngineResultFile; only after that file passes a size check and a decode check is it renamed onto
 * the output. The job folder is removed whatever the outcome, and finish_upscale_job then sends
 * the last event.
 */
#include "upscale/image_job.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <random>
#include <sstream>
#include <utility>

#include "core/handles.h"
#include "core/messages.h"
#include "core/utf8_text.h"
#include "files/thumbnails/image_decode.h"
#include "platform/process.h"
#include "upscale/child_watch.h"
#include "upscale/job_state.h"
#include "upscale/runtime.h"
#include "upscale/upscale_messages.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace text = upscale_text;

// Upper bound on the ffmpeg run in prepare_upscale_source_image.
constexpr auto kPrepareTimeLimit = std::chrono::minutes(10);

// Takes the bytes after the last dot of the file name, lower-cased; "Photo.JPG" gives "jpg". A
// name with no dot, or whose only dot is its first character such as ".png", gives an empty
// string.
std::string lower_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string extension = name.substr(dot + 1);
  std::ranges::transform(extension, extension.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// True for anything that exists and is not a directory; a status error counts as false.
bool is_file(const fs::path& path) {
  std::error_code error;
  const auto status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

// A new empty file beside the output for the engine to write, named
// ".<output name>.upscaling-<random>.<format>" (the engine picks its format
// from the extension). Removed unless it was renamed onto the output.
class EngineResultFile {
 public:
  // Tries up to 16 random names. O_EXCL makes the open fail on an existing name, so a clash tries
  // again, while any other open error returns at once. After 16 clashes the answer is EEXIST's
  // text.
  static std::expected<EngineResultFile, std::string> create(const fs::path& output) {
    std::random_device random;
    const std::string name = output.filename().string();
    for (int attempt = 0; attempt < 16; ++attempt) {
      std::ostringstream leaf;
      leaf << '.' << name << ".upscaling-" << std::hex << random() << '.'
           << engine_output_format(output);
      const fs::path path = output.parent_path() / leaf.str();
      UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (fd) return EngineResultFile(path);
      if (errno != EEXIST) return std::unexpected(os_error_text(errno));
    }
    return std::unexpected(os_error_text(EEXIST));
  }
  // Moving empties the source's path, so only the moved-to object's destructor removes the file.
  EngineResultFile(EngineResultFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  EngineResultFile& operator=(EngineResultFile&&) = delete;
  ~EngineResultFile() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove(path_, ignored);
  }

  const fs::path& path() const { return path_; }

  // Clearing path_ only after a successful rename keeps the destructor from deleting the output.
  // On failure path_ stays, and the temporary file is removed later.
  std::expected<void, std::string> rename_to(const fs::path& output) {
    std::error_code error;
    fs::rename(path_, output, error);
    if (error) return std::unexpected(os_error_text(error));
    path_.clear();
    return {};
  }

 private:
  explicit EngineResultFile(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// Whether the file is a whole image of a format it names by its first bytes.
std::expected<void, std::string> check_image_file(const fs::path& path) {
  FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected(os_error_text(errno));
  std::uint8_t head[16] = {};
  // Up to 16 header bytes pick the format; the rewind below lets the decode check read the file
  // from its start.
  const std::size_t got = std::fread(head, 1, sizeof head, file.get());
  const auto format = format_from_signature(std::span<const std::uint8_t>(head, got));
  if (!format) return std::unexpected(std::string("unknown image format"));
  std::rewind(file.get());
  auto decoded = check_image_decodes(file.get(), *format);
  if (!decoded) return std::unexpected(decoded.error());
  return {};
}

// The source must exist and must not be a directory. Progress shows 5 percent while the source is
// prepared. Exceptions from the preparation or the engine run become each step's own task-failed
// text. A cancel between the two steps stops before the engine starts.
std::expected<void, std::string> upscale_image(UpscaleJobState& state,
                                               const UpscaleReporter& reporter,
                                               const UpscaleJobRequest& job,
                                               const fs::path& job_folder,
                                               const fs::path& ffmpeg,
                                               const fs::path& program) {
  if (!is_file(job.input)) return std::unexpected(text::source_image_missing());
  reporter.emit(IMAGE_UPSCALE_PROGRESS_EVENT, {"prepare", text::preparing_image(), 5});
  fs::path input;
  auto prepared = run_step(
      [&]() -> std::expected<void, std::string> {
        auto path = prepare_upscale_source_image(ffmpeg, job.input, job_folder);
        if (!path) return std::unexpected(path.error());
        // input is set only on success. It is captured by reference because run_step's work
        // returns no value.
        input = *path;
        return {};
      },
      text::image_prepare_task_failed);
  if (!prepared) return prepared;
  if (auto go_on = unless_canceled(state); !go_on) return go_on;
  return run_step([&] { return run_engine_on_image(state, reporter, program, job, input); },
                  text::ai_upscale_task_failed);
}

}  // namespace

// Any other extension, or none, such as "out.tiff", falls back to png.
std::string_view engine_output_format(const fs::path& output) {
  const std::string extension = lower_extension(output);
  if (extension == "jpg" || extension == "jpeg") return "jpg";
  if (extension == "webp") return "webp";
  return "png";
}

std::expected<fs::path, std::string> prepare_upscale_source_image(const fs::path& ffmpeg,
                                                                  const fs::path& source,
                                                                  const fs::path& job_folder) {
  // jpg, jpeg, png and webp pass through untouched; a source such as .bmp is converted to
  // input.png in the job folder.
  const std::string extension = lower_extension(source);
  if (is_valid_utf8(extension) &&
      (extension == "jpg" || extension == "jpeg" || extension == "png" || extension == "webp")) {
    return source;
  }
  std::error_code error;
  fs::create_directories(job_folder, error);
  if (error) return std::unexpected(text::temp_folder_failed(os_error_text(error)));
  const fs::path target = job_folder / "input.png";
  SpawnOptions options;
  // "-frames:v 1" keeps only the first frame, so a multi-frame source yields one still; "-y"
  // overwrites a leftover input.png.
  options.argv = {ffmpeg.string(), "-hide_banner", "-loglevel", "error", "-y",
                  "-i", source.string(), "-frames:v", "1", target.string()};
  RunLimits limits;
  limits.timeout = kPrepareTimeLimit;
  auto run = run_process(options, limits);
  if (!run) return std::unexpected(text::image_prepare_start_failed(run.error()));
  // Success needs both a successful exit status and the file on disk; otherwise ffmpeg's stderr,
  // made valid UTF-8, is the error text.
  if (run->status.success() && is_file(target)) return target;
  return std::unexpected(text::image_prepare_failed(to_valid_utf8(run->err)));
}

std::expected<void, std::string> run_engine_on_image(UpscaleJobState& state,
                                                     const UpscaleReporter& reporter,
                                                     const fs::path& program,
                                                     const UpscaleJobRequest& job,
                                                     const fs::path& input) {
  const fs::path output(job.output);
  std::error_code error;
  if (!output.parent_path().empty()) {
    fs::create_directories(output.parent_path(), error);
    if (error) return std::unexpected(text::save_folder_failed(os_error_text(error)));
  }
  std::string stem = output.stem().string();
  // The stem names the log: output "/p/cat.png" logs to "/p/cat.upscale.log". An empty or
  // non-UTF-8 stem becomes "image".
  if (stem.empty() || !is_valid_utf8(stem)) stem = "image";
  const fs::path log = output.parent_path() / (stem + ".upscale.log");
  // The engine writes a new file of its own, so a file already at the output
  // is never taken for its result and stays whole when the run fails.
  auto result = EngineResultFile::create(output);
  if (!result) return std::unexpected(text::image_result_save_failed(result.error()));

  WatchedRun run;
  run.argv = engine_arguments(program, input.string(), result->path().string(), job.engine_model,
                              job.scale, engine_output_format(output));
  run.working_directory = engine_folder_of(program);
  run.log = log;
  run.start_failed = text::image_engine_start_failed;
  // Each poll reports the percent that engine_percent reads from the engine's log.
  run.on_poll = [&] {
    reporter.emit(IMAGE_UPSCALE_PROGRESS_EVENT,
                  {"upscale", text::upscaling_with_ai(), engine_percent(log)});
  };
  // Any failure of the watched run returns here; result's destructor then deletes the temporary
  // file and the log stays.
  if (auto watched = watch_upscale_child(state, run); !watched) return watched;
  // create made the file empty, so size 0 means the engine wrote nothing. A size that can't be
  // read also counts as missing.
  if (fs::file_size(result->path(), error) == 0 || error) {
    return std::unexpected(text::image_result_missing());
  }
  if (auto decodes = check_image_file(result->path()); !decodes) {
    return std::unexpected(text::image_result_unreadable(decodes.error()));
  }
  // Only now, after both checks pass, does the rename replace any file already at the output.
  if (auto placed = result->rename_to(output); !placed) {
    return std::unexpected(text::image_result_save_failed(placed.error()));
  }
  // The log is removed only on success, and an error removing it is ignored.
  fs::remove(log, error);
  return {};
}

void run_image_upscale_job(UpscaleJobState& state, FfmpegReady& ffmpeg_ready,
                           const UpscaleReporter& reporter,
                           const UpscaleJobRequest& job) {
  // Reports 1 percent before any slow step starts.
  reporter.emit(IMAGE_UPSCALE_PROGRESS_EVENT, {"prepare", text::preparing(), 1});
  auto result = [&]() -> std::expected<void, std::string> {
    auto ffmpeg = make_ffmpeg_ready(ffmpeg_ready);
    if (!ffmpeg) return std::unexpected(ffmpeg.error());
    auto program = make_engine_ready(state, reporter, job);
    if (!program) return std::unexpected(program.error());
    auto runtime = upscale_runtime_dir();
    if (!runtime) return std::unexpected(runtime.error());
    // A millisecond stamp names the folder under the runtime folder. Its creation error is ignored
    // because prepare_upscale_source_image creates it again when it needs it. remove_all runs
    // whether the upscale worked or not.
    const fs::path job_folder = *runtime / ("image-job-" + job_time_stamp());
    std::error_code error;
    fs::create_directories(job_folder, error);
    auto upscaled = upscale_image(state, reporter, job, job_folder, *ffmpeg, *program);
    fs::remove_all(job_folder, error);
    return upscaled;
  }();
  // Runs for success and for every failure, including those before the job folder existed.
  finish_upscale_job(state, reporter, IMAGE_UPSCALE_PROGRESS_EVENT, result,
                     text::ai_upscale_finished());
}

}  // namespace ardevo
