// Child processes: spawned from an argument vector (never a shell string),
// stdin from /dev/null unless asked, no descriptor but 0 to 2 passed on (the
// ones this process opened without close-on-exec included), the limit on open
// descriptors this process had before it raised its own, killed and
// reaped when their handle goes away, and killed by the system when this
// process ends in any way (a crash or SIGKILL too), so none outlives it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/handles.h"

namespace ardevo {

enum class Stdio { null, pipe, inherit, append_to_file };

struct SpawnOptions {
  std::vector<std::string> argv{};  // argv[0] is the program path (or a name looked up on PATH)
  std::optional<std::filesystem::path> working_directory{};
  std::vector<std::pair<std::string, std::string>> extra_env{};  // added to / replacing the parent's
  Stdio stdin_mode = Stdio::null;   // null or pipe
  Stdio stdout_mode = Stdio::pipe;
  Stdio stderr_mode = Stdio::pipe;
  std::optional<std::filesystem::path> stdout_file{};  // for append_to_file
  std::optional<std::filesystem::path> stderr_file{};
  bool new_process_group = true;  // so a kill reaches the child's own children
};

struct ExitStatus {
  int code = -1;    // exit code when exited normally, else -1
  int signal = 0;   // terminating signal, else 0
  bool success() const { return signal == 0 && code == 0; }
  std::string describe() const;  // "exit code 3" / "killed by signal 9"
};

class ChildProcess {
 public:
  // Fails with the system's error text (e.g. "No such file or directory" for a
  // program that is not found), for callers to put behind their own message.
  static std::expected<ChildProcess, std::string> spawn(const SpawnOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // kills (SIGKILL) and reaps a child still running

  pid_t pid() const { return pid_; }
  int stdin_fd() const { return stdin_fd_; }    // -1 unless piped
  int stdout_fd() const { return stdout_fd_; }  // -1 unless piped
  int stderr_fd() const { return stderr_fd_; }
  void close_stdin();
  // Hands the read end of a piped stream to the caller, who may then close
  // it at any time (so that a child writing more is not left blocked).
  UniqueFd take_stdout();
  UniqueFd take_stderr();

  std::optional<ExitStatus> try_wait();
  ExitStatus wait();
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit);
  void kill();  // SIGKILL to the child (and its group when it has its own)

 private:
  ChildProcess() = default;
  void release();
  pid_t pid_ = -1;
  bool own_group_ = false;
  std::optional<ExitStatus> status_;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
};

struct RunLimits {
  std::optional<std::chrono::milliseconds> timeout{};
  const std::atomic<bool>* cancel = nullptr;  // polled; the child is killed when set
  std::size_t max_output_bytes = 64 * 1024 * 1024;  // per stream; the rest is discarded
  // Called for every complete line of output (without the line break, "\r\n" or
  // "\n"), as it arrives; an unterminated last line comes at the end, and a line
  // longer than 1 MiB comes in pieces. Callbacks see all output, past the cap too.
  std::function<void(std::string_view)> on_stdout_line{};
  std::function<void(std::string_view)> on_stderr_line{};
};

struct RunOutput {
  ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;
  bool canceled = false;
};

// Runs a child to its end, collecting piped output. Fails only when the child
// cannot be started; a time-out or cancellation kills it and is reported in
// the output.
std::expected<RunOutput, std::string> run_process(const SpawnOptions& options,
                                                  const RunLimits& limits = {});

enum class PipeReadOutcome { data, end, stalled, failed };
struct PipeRead {
  PipeReadOutcome outcome = PipeReadOutcome::end;
  std::size_t count = 0;  // bytes read, for data
  int error = 0;          // errno, for failed
};

// Reads a child's piped output in large pieces, for streams too big to
// collect. The descriptor is made non-blocking and the pipe as large as the
// system allows an unprivileged process, so bytes that are ready are taken
// without a poll; only a read that would block waits, never longer than
// `stall_limit` without a byte.
class PipeReader {
 public:
  PipeReader(int fd, std::chrono::milliseconds stall_limit);
  PipeRead read(std::span<std::uint8_t> buffer);

 private:
  int fd_;
  std::chrono::milliseconds stall_limit_;
};

// Looks a program name up on PATH; a name with a slash is taken as it is.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

}  // namespace ardevo
