// One run of the GPU transcription program: the samples file, the child with
// its cancel watcher, the output reader and the error-output collector.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "core/file_checks.h"
#include "core/handles.h"
#include "core/json_depth.h"
#include "core/messages.h"
#include "core/utf8_text.h"
#include "platform/process.h"
#include "transcript/gpu_program.h"
#include "transcript/messages.h"

namespace ardevo {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both prefixes include their trailing space, so a bare "PROGRESS" or "RESULT" line is ignored.
constexpr std::string_view PROGRESS_PREFIX = "PROGRESS ";
constexpr std::string_view RESULT_PREFIX = "RESULT ";
constexpr std::size_t READ_BUFFER = 8 * 1024;
constexpr std::size_t ERROR_TAIL_LINES = 5;

GpuRunError failed(std::string text) { return {GpuRunError::Kind::failed, std::move(text)}; }

// What the runner shares with the cancel watcher; held by both, so a watcher
// that outlives the run still reads valid values.
struct ProgramShared {
  explicit ProgramShared(ChildProcess process) : child(std::move(process)) {}
  std::mutex lock;  // guards `child`; never held while waiting for the exit
  ChildProcess child;
  // Set by the runner only after the child is reaped; it ends the watcher's loop.
  std::atomic<bool> finished{false};
  // Set by the watcher before its kill, and read by the runner after the wait to report a cancel.
  std::atomic<bool> canceled{false};
};

// Kills the program's whole process group once the job's cancel flag is set;
// the flag to the runner is raised before the kill, so a kill is always
// reported as a cancel.
void watch_gpu_program_cancel(const std::atomic<bool>& cancel, std::shared_ptr<ProgramShared> shared) {
  // The flag is polled every 100 ms, so a cancel reaches the program up to about that late.
  while (!shared->finished.load()) {
    if (cancel.load()) {
      shared->canceled.exchange(true);
      // The kill and the reap in wait_for_exit take the same lock, so they never run at once.
      std::scoped_lock guard(shared->lock);
      shared->child.kill();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Waits for the exit without reaping, so the lock stays free for a kill
// meanwhile, then reaps under the lock.
std::optional<ExitStatus> wait_for_exit(ProgramShared& shared, pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves the exited child unreaped, keeping its pid valid for a kill meanwhile; EINTR is
  // retried and any other error falls through to the reap.
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) break;
  }
  std::scoped_lock guard(shared.lock);
  return shared.child.wait();
}

// Reads a stream to its end; read errors end it like the end.
std::string read_all(UniqueFd fd) {
  // Runs on the collector thread for the error output; it owns the descriptor, which closes when
  // this returns.
  std::string text;
  std::array<char, READ_BUFFER> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return text;
}

// No status gives "unreadable", a signal gives e.g. "signal 9", otherwise the exit code such as
// "1".
std::string exit_text(const std::optional<ExitStatus>& status) {
  if (!status) return "unreadable";
  if (status->signal != 0) return "signal " + std::to_string(status->signal);
  return std::to_string(status->code);
}

// Writes the floats' raw bytes in the machine's own layout; the stream state after close catches
// open, write and close failures alike, with EIO when errno says nothing.
bool write_samples(const fs::path& path, std::span<const float> samples, std::string& error) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) {
    file.write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size_bytes()));
    file.close();
  }
  if (file) return true;
  error = os_error_text(errno ? errno : EIO);
  return false;
}

}  // namespace

double gpu_progress_percent(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  double value = 0.0;
  // The number must fill the whole trimmed text: "42.5" gives 42.5, "42%" gives 0, "150" gives 100
  // and "-3" gives 0; from_chars takes no leading '+', so "+5" gives 0.
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (error != std::errc() || end != trimmed.data() + trimmed.size() || std::isnan(value)) return 0.0;
  return std::clamp(value, 0.0, 100.0);
}

std::optional<std::string> read_gpu_program_output(int fd, const TranscriptEmitter& emit,
                                                   Clock::time_point started) {
  std::optional<std::string> result;
  std::string pending;
  std::array<char, READ_BUFFER> buffer{};
  // Returns false only for text that is not UTF-8, which stops all reading at the split loop
  // below.
  const auto handle_line = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_valid_utf8(line)) return false;
    if (line.starts_with(PROGRESS_PREFIX)) {
      const double percent = gpu_progress_percent(line.substr(PROGRESS_PREFIX.size()));
      // Elapsed time is kept at zero or more and cut to whole seconds.
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::seconds>(std::max(Clock::now() - started, Clock::duration::zero()));
      // Maps 0..100 onto 45..100 of the job's progress: 50 percent gives 45 + 27.5 = 72.5; the
      // message shows the rounded percentage, 42.5 as 43.
      emit({"transcribe",
            transcript_messages::gpu_transcribing(static_cast<int>(std::lround(percent)),
                                                  elapsed_text(elapsed.count())),
            45.0 + 0.55 * percent, false, std::nullopt, std::nullopt});
    } else if (line.starts_with(RESULT_PREFIX)) {
      // Each RESULT line replaces the one before, so the last one counts.
      result = std::string(line.substr(RESULT_PREFIX.size()));
    }
    return true;
  };
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer.data(), static_cast<std::size_t>(n));
    std::size_t from = 0;
    // Every complete line in the buffer is handled; `from` ends at the start of the unfinished
    // rest.
    for (std::size_t at; (at = pending.find('\n', from)) != std::string::npos; from = at + 1) {
      if (!handle_line(std::string_view(pending).substr(from, at - from))) return result;
    }
    // The handled lines are dropped; an unfinished line waits for the next read.
    pending.erase(0, from);
  }
  // A last line without a newline is still handled; its UTF-8 verdict no longer matters since
  // reading has ended.
  if (!pending.empty()) handle_line(pending);
  return result;
}

// Elements that are not objects or lack a numeric start, numeric end or string text are skipped
// rather than failing the result; an empty array gives an empty list, not nothing.
std::optional<std::vector<TranscriptSegment>> parse_gpu_program_result(const nlohmann::json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<TranscriptSegment> segments;
  for (const auto& element : value) {
    if (!element.is_object()) continue;
    const auto start = element.find("start");
    const auto end = element.find("end");
    const auto text = element.find("text");
    if (start == element.end() || !start->is_number() || end == element.end() || !end->is_number() ||
        text == element.end() || !text->is_string()) {
      continue;
    }
    segments.push_back({start->get<double>(), end->get<double>(), text->get<std::string>()});
  }
  return segments;
}

// Newest first: lines "a", "b", "c" give "c | b | a"; more than five keep only the last five.
std::string error_output_tail(std::string_view text) {
  const std::vector<std::string_view> lines = split_output_lines(text);
  std::string tail;
  const std::size_t count = std::min(lines.size(), ERROR_TAIL_LINES);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) tail += " | ";
    tail += lines[lines.size() - 1 - i];
  }
  return tail;
}

GpuRunResult run_gpu_program(const TranscriptEmitter& emit, const std::atomic<bool>& cancel,
                             const fs::path& program, const fs::path& pcm_path, const fs::path& model_path,
                             std::span<const float> samples, const std::string& language) {
  std::string write_error;
  // The samples are written before anything is emitted or spawned, so a write failure reports no
  // progress.
  if (!write_samples(pcm_path, samples, write_error)) return std::unexpected(failed(write_error));
  // 45 is the base of the program's progress mapping, so the bar does not jump back when PROGRESS
  // lines start.
  emit({"transcribe", text(transcript_messages::GPU_LOADING_MODEL), 45.0, false, std::nullopt, std::nullopt});

  SpawnOptions options;
  options.argv = {program.string(), "--model", model_path.string(), "--pcm", pcm_path.string(),
                  "--language", language};
  auto spawned = ChildProcess::spawn(options);
  // The program never started, so its samples file is removed here; later paths remove it after
  // the wait.
  if (!spawned) {
    std::error_code ignored;
    fs::remove(pcm_path, ignored);
    return std::unexpected(failed("start: " + spawned.error()));
  }
  // The pipes and pid are taken before the child moves into the shared state, so the wait can use
  // the pid without the lock.
  UniqueFd out = spawned->take_stdout();
  UniqueFd err = spawned->take_stderr();
  const pid_t pid = spawned->pid();
  auto shared = std::make_shared<ProgramShared>(std::move(*spawned));

  // A watcher that cannot be started leaves the program uncancellable: kill
  // it and report the failure instead.
  auto watcher = start_detached_thread([&cancel, shared] { watch_gpu_program_cancel(cancel, shared); });
  std::future<std::string> collector;
  if (watcher) {
    try {
      // The error output is drained on its own thread, so a program filling that pipe does not
      // stall while standard output is read.
      collector = std::async(std::launch::async, [fd = std::move(err)]() mutable { return read_all(std::move(fd)); });
    } catch (const std::system_error& error) {
      // A collector that cannot start counts as a start failure; the watcher already running ends
      // once `finished` is set.
      watcher = std::unexpected(std::string(error.what()));
    }
  }
  std::optional<std::string> result;
  if (watcher) {
    result = read_gpu_program_output(out.get(), emit, Clock::now());
  } else {
    // With no watcher or collector the program is killed at once and its output never read.
    std::scoped_lock guard(shared->lock);
    shared->child.kill();
  }
  // Closed before the wait: a program that keeps writing after the reading
  // stopped gets a broken pipe instead of blocking on a full one.
  out.reset();

  const auto status = wait_for_exit(*shared, pid);
  // Set only after the reap, so the watcher's kill can never reach a reaped child.
  shared->finished.exchange(true);
  std::error_code ignored;
  fs::remove(pcm_path, ignored);
  std::string error_output;
  if (collector.valid()) {
    error_output = collector.get();
    // Error output that is not UTF-8 is dropped, so the failure text stays valid text.
    if (!is_valid_utf8(error_output)) error_output.clear();
  }

  // Start failures come first, then a cancel outranks any result or exit status, so a killed
  // program reports canceled rather than a signal.
  if (!watcher) return std::unexpected(failed("start: " + watcher.error()));
  if (shared->canceled.load()) return std::unexpected(GpuRunError{GpuRunError::Kind::canceled, {}});
  // Success needs a RESULT line and a successful exit; either one alone falls through to the exit
  // failure.
  if (result && status && status->success()) {
    const auto value = parse_outside_json(*result);
    if (!value) return std::unexpected(failed("result: " + value.error()));
    // A RESULT value that is not an array yields an empty segment list, not a failure.
    return parse_gpu_program_result(*value).value_or(std::vector<TranscriptSegment>{});
  }
  // Reads e.g. "exit 1: newest line | older line", or "exit unreadable: …" when no status could be
  // had.
  return std::unexpected(failed("exit " + exit_text(status) + ": " + error_output_tail(error_output)));
}

}  // namespace ardevo
