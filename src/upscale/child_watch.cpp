/*
 * Runs an external program for an upscale job and reads its standard-error log.
 * watch_upscale_child truncates the log, spawns the child with stderr appended to it, and puts the
 * child in state.child under child_lock so a cancel on another thread can reach it. It then loops
 * every UPSCALE_POLL_INTERVAL: a cancel check, on_poll, and a non-blocking try_wait, and a seen
 * exit empties the slot. Percent lines in the log give progress through engine_percent, and the
 * other lines give a failure's detail through summarize_process_log.
 */
#include "upscale/child_watch.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/messages.h"
#include "core/utf8_text.h"
#include "upscale/job_state.h"
#include "upscale/upscale_messages.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;

// Used when no percent line has appeared yet or the log cannot be read.
constexpr double kPercentWithoutLines = 27;

std::string_view trim_space(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  // A text made only of whitespace gives an empty view.
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::optional<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Returns none only when the file cannot be opened; an empty file gives an empty string.
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The lines of a log, decoded with replacement, "\r" endings dropped.
std::vector<std::string> log_lines(std::string_view bytes) {
  // Decoded with to_valid_utf8 first, so the log's bytes need not be valid UTF-8.
  const std::string text = to_valid_utf8(bytes);
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (true) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    // A text ending in "\n" yields a final empty line; both callers skip lines that are not
    // usable.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<double> percent_value(std::string_view line) {
  line = trim_space(line);
  while (line.ends_with('%')) line.remove_suffix(1);
  line = trim_space(line);
  if (line.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
  // The whole remainder must be the number, so "42.5 done" is refused.
  if (error != std::errc() || end != line.data() + line.size()) return std::nullopt;
  // Written as a negation so that NaN, which fails both comparisons, is refused as well.
  if (!(value >= 0 && value <= 100)) return std::nullopt;
  return value;
}

std::expected<void, std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace

std::expected<void, std::string> open_process_log(const fs::path& path) {
  // O_TRUNC empties a log left by an earlier run; the descriptor is closed at once, because only
  // creating and truncating the file matter here.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return fail(upscale_text::log_create_failed(
        os_error_text(errno)));
  }
  ::close(fd);
  return {};
}

std::optional<std::string> summarize_log_text(std::string_view text) {
  std::vector<std::string> kept;
  for (const auto& line : log_lines(text)) {
    const std::string_view trimmed = trim_space(line);
    // Lines ending in '%' after trimming are progress rather than diagnostics, so they are left
    // out.
    if (!trimmed.empty() && !trimmed.ends_with('%')) kept.emplace_back(trimmed);
  }
  if (kept.empty()) return std::nullopt;
  const std::size_t from = kept.size() > 5 ? kept.size() - 5 : 0;
  std::string summary;
  for (std::size_t i = from; i < kept.size(); ++i) {
    if (!summary.empty()) summary += " / ";
    summary += kept[i];
  }
  return summary;
}

std::optional<std::string> summarize_process_log(const fs::path& path) {
  auto text = read_whole(path);
  if (!text) return std::nullopt;
  return summarize_log_text(*text);
}

std::string describe_exit_status(const ExitStatus& status) {
  if (status.signal != 0) {
    // sigabbrev_np returns the name without "SIG", or null for an unknown number, in which case
    // the text reads "killed by signal: (N)".
    const char* name = sigabbrev_np(status.signal);
    return "killed by signal: " + (name ? "SIG" + std::string(name) + " " : std::string()) + "(" +
           std::to_string(status.signal) + ")";
  }
  return "exit code: " + std::to_string(status.code);
}

double engine_percent_from_log(std::string_view text) {
  std::optional<double> last;
  for (const auto& line : log_lines(text)) {
    if (auto value = percent_value(line)) last = value;
  }
  // For example, a last line of 40 % gives 10 + 34 = 44, and 100 % gives 95.
  const double percent = last ? 10 + 0.85 * *last : kPercentWithoutLines;
  return std::clamp(percent, 10.0, 95.0);
}

double engine_percent(const fs::path& log) {
  auto text = read_whole(log);
  return text ? engine_percent_from_log(*text) : kPercentWithoutLines;
}

std::expected<void, std::string> watch_upscale_child(UpscaleJobState& state, const WatchedRun& run) {
  if (auto log = open_process_log(run.log); !log) return log;
  SpawnOptions options;
  options.argv = run.argv;
  options.working_directory = run.working_directory;
  options.stdout_mode = Stdio::null;
  options.stderr_mode = Stdio::append_to_file;
  options.stderr_file = run.log;
  auto spawned = ChildProcess::spawn(options);
  if (!spawned) return fail(run.start_failed(spawned.error()));
  {
    std::scoped_lock guard(state.child_lock);
    // A child still in the slot belongs to nobody any more: it is killed and
    // reaped when its record goes.
    state.child = std::make_shared<ChildProcess>(std::move(*spawned));
  }

  for (;;) {
    // Checked before every poll, so a cancel raised while the child runs kills it within one
    // interval.
    if (state.cancel.load()) {
      kill_upscale_child(state);
      return fail(upscale_text::canceled());
    }
    if (run.on_poll) run.on_poll();
    std::optional<ExitStatus> exited;
    {
      // The lock is held only around the slot, never across the sleep.
      std::scoped_lock guard(state.child_lock);
      if (!state.child) {
        // A cancel empties the slot right after raising the flag.
        return fail(state.cancel.load() ? upscale_text::canceled()
                                        : upscale_text::process_not_found());
      }
      exited = state.child->try_wait();
      // The slot is emptied as soon as the exit is seen, so a later cancel finds nothing to kill.
      if (exited) state.child.reset();
    }
    if (!exited) {
      std::this_thread::sleep_for(UPSCALE_POLL_INTERVAL);
      continue;
    }
    // A child that ended after a cancel reports canceled rather than a failure.
    if (state.cancel.load()) return fail(upscale_text::canceled());
    if (!exited->success()) {
      // The log's last lines are preferred over the bare exit status as the failure detail.
      auto detail = summarize_process_log(run.log);
      return fail(upscale_text::external_process_failed(
          detail ? *detail : describe_exit_status(*exited)));
    }
    return {};
  }
}

}  // namespace ardevo
