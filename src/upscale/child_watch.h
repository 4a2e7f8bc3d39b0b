// Every external program an upscale job runs (the engine, ffmpeg) runs the
// same way: standard error into a log, the child in the job state's slot so
// a cancel can kill it, a poll every 300 ms that checks the cancel flag,
// reports progress and looks whether the child has exited.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared_states.h"
#include "platform/process.h"

namespace ardevo {

inline constexpr std::chrono::milliseconds UPSCALE_POLL_INTERVAL{300};

struct WatchedRun {
  std::vector<std::string> argv;  // the program first
  std::optional<std::filesystem::path> working_directory{};
  std::filesystem::path log;
  std::string (*start_failed)(std::string_view cause) = nullptr;
  std::function<void()> on_poll{};  // computes and emits one progress event
};

// Succeeds when the program exits with code 0; the caller checks its results.
std::expected<void, std::string> watch_upscale_child(UpscaleJobState& state, const WatchedRun& run);

// Creates or truncates the log file.
std::expected<void, std::string> open_process_log(const std::filesystem::path& path);

// The last five lines of the log that are not blank and not percent lines,
// joined with " / "; none when nothing is left or the log can't be read.
std::optional<std::string> summarize_process_log(const std::filesystem::path& path);
std::optional<std::string> summarize_log_text(std::string_view text);

// "exit code: 3", or for a child ended by a signal "killed by signal: SIGKILL (9)".
std::string describe_exit_status(const ExitStatus& status);

// The engine's progress from its log: 10 + 0.85 × the last percent line
// (0 to 100), 27 when there is none or the log can't be read, kept in 10..95.
double engine_percent_from_log(std::string_view text);
double engine_percent(const std::filesystem::path& log);

}  // namespace ardevo
