#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/handles.h"
#include "platform/descriptor_limit.h"

extern char** environ;

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds POLL_SLICE{100};
// Longer lines are handed to a line callback in pieces, so that a child that
// never writes a line break cannot make the buffer grow without bound.
constexpr std::size_t MAX_PENDING_LINE = 1024 * 1024;
// The default of /proc/sys/fs/pipe-max-size, the most an unprivileged process may ask.
constexpr int MAX_PIPE_CAPACITY = 1024 * 1024;

// glibc 2.36's <sys/pidfd.h> lacks C linkage for C++, so the system call is made directly.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

std::string error_text(int error) { return std::generic_category().message(error); }

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

std::expected<Pipe, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(error_text(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// How the child sets up one standard descriptor.
struct StdioPlan {
  Stdio mode = Stdio::inherit;
  int pipe_end = -1;              // for pipe: the child's end
  const char* file = nullptr;     // for append_to_file
};

// Everything the child does between fork and exec, prepared beforehand so
// that the child calls only async-signal-safe functions.
struct ExecPlan {
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* working_directory = nullptr;
  StdioPlan stdio[3];
  bool new_process_group = false;
  std::optional<rlimit> descriptor_limit{};  // the child's, when this process raised its own
  pid_t parent = -1;
  int report_fd = -1;  // close-on-exec; gets errno when the child fails before exec
};

// Moves a descriptor the child opened or got below 3 out of the way of the
// standard ones.
int above_standard(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  return ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
}

// Leaves the program only the standard descriptors: anything else this
// process holds without close-on-exec (a listening socket, a file a stream
// opened) would stay open in it for its whole life. Marked close-on-exec
// rather than closed, so that `report` still works until the exec.
bool close_others_at_exec(int report) {
  constexpr unsigned first = STDERR_FILENO + 1;
  if (::close_range(first, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return true;
  // Kernels before 5.11 lack the flag: everything but `report` is closed now.
  if (report < static_cast<int>(first)) return ::close_range(first, ~0U, 0) == 0;
  const auto keep = static_cast<unsigned>(report);
  if (keep > first && ::close_range(first, keep - 1, 0) != 0) return false;
  return ::close_range(keep + 1, ~0U, 0) == 0;
}

[[noreturn]] void run_child(const ExecPlan& plan) {
  const int report = above_standard(plan.report_fd);
  auto fail = [report](int error) {
    const ssize_t ignored = ::write(report, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  };
  // The child ends with us, however we end (a crash, SIGKILL): the system
  // kills it when the thread that forked it ends, and that thread lives as
  // long as the process. A parent that died before this line is caught by
  // the check that follows.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
  if (::getppid() != plan.parent) ::_exit(127);
  if (plan.new_process_group && ::setpgid(0, 0) != 0) fail(errno);

  // Handled signals and the ones a parent commonly ignores start with their
  // default handling; the signal mask (all blocked in the forking thread) is
  // cleared just before the exec.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    const bool reset_if_ignored = signal_number == SIGPIPE || signal_number == SIGCHLD ||
                                  signal_number == SIGINT || signal_number == SIGQUIT ||
                                  signal_number == SIGTERM || signal_number == SIGHUP;
    const bool ignored = current.sa_handler == SIG_IGN;
    if (ignored ? reset_if_ignored : current.sa_handler != SIG_DFL) {
      ::sigaction(signal_number, &default_action, nullptr);
    }
  }

  int sources[3] = {-1, -1, -1};
  for (int target = 0; target < 3; ++target) {
    const StdioPlan& stdio = plan.stdio[target];
    int source = -1;
    switch (stdio.mode) {
      case Stdio::inherit: continue;
      case Stdio::null:
        source = ::open("/dev/null", (target == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        break;
      case Stdio::pipe: source = stdio.pipe_end; break;
      case Stdio::append_to_file:
        source = ::open(stdio.file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        break;
    }
    if (source < 0) fail(errno);
    const int moved = above_standard(source);
    if (moved < 0) fail(errno);
    sources[target] = moved;
  }
  for (int target = 0; target < 3; ++target) {
    // dup2 onto the standard descriptor clears close-on-exec for that copy only.
    if (sources[target] >= 0 && ::dup2(sources[target], target) < 0) fail(errno);
  }
  if (plan.working_directory && ::chdir(plan.working_directory) != 0) fail(errno);
  // Lowered only once the child has opened its last descriptor.
  if (plan.descriptor_limit && ::setrlimit(RLIMIT_NOFILE, &*plan.descriptor_limit) != 0) fail(errno);
  if (!close_others_at_exec(report)) fail(errno);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(plan.program, plan.argv, plan.envp);
  fail(errno);
}

// The one thread that forks every child. A child's death signal fires when
// the thread that forked it ends, so children are not forked on the calling
// thread (a pool thread may end while its child should run on): this thread
// lives until the process ends. It blocks every signal, so no handler runs in
// a child before its exec.
class Spawner {
 public:
  static Spawner& instance() {
    static std::mutex guard;
    static Spawner* current = nullptr;
    std::scoped_lock hold(guard);
    // A forked copy of this process has the object but not its thread.
    if (!current || current->owner_ != ::getpid()) current = new Spawner;
    return *current;
  }

  // Forks a child that follows `plan`; the child's pid, or errno.
  std::expected<pid_t, int> fork_child(const ExecPlan& plan) {
    Job job{&plan};
    std::unique_lock hold(lock_);
    queue_.push_back(&job);
    wake_.notify_all();
    wake_.wait(hold, [&] { return job.done; });
    return job.result;
  }

 private:
  struct Job {
    const ExecPlan* plan;
    std::expected<pid_t, int> result = std::unexpected(0);
    bool done = false;
  };

  Spawner() : owner_(::getpid()) { std::thread([this] { serve(); }).detach(); }

  [[noreturn]] void serve() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
    std::unique_lock hold(lock_);
    for (;;) {
      wake_.wait(hold, [&] { return !queue_.empty(); });
      Job* job = queue_.front();
      queue_.pop_front();
      const pid_t pid = ::fork();
      if (pid == 0) run_child(*job->plan);
      if (pid > 0) {
        job->result = pid;
      } else {
        job->result = std::unexpected(errno);
      }
      job->done = true;
      wake_.notify_all();
    }
  }

  pid_t owner_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job*> queue_;
};

// Plans one of the child's standard descriptors. A piped stream's parent end
// is returned in `parent_end`, the child's end kept in `child_ends`.
std::expected<StdioPlan, std::string> plan_stdio(int target, Stdio mode,
                                                 const std::optional<fs::path>& file,
                                                 UniqueFd& parent_end,
                                                 std::vector<UniqueFd>& child_ends) {
  const bool is_input = target == STDIN_FILENO;
  switch (mode) {
    case Stdio::inherit:
    case Stdio::null:
      return StdioPlan{mode};
    case Stdio::pipe: {
      auto pipe = make_pipe();
      if (!pipe) return std::unexpected(pipe.error());
      UniqueFd& child_end = is_input ? pipe->read_end : pipe->write_end;
      StdioPlan plan{mode, child_end.get()};
      parent_end = std::move(is_input ? pipe->write_end : pipe->read_end);
      child_ends.push_back(std::move(child_end));
      return plan;
    }
    case Stdio::append_to_file:
      if (is_input || !file) return std::unexpected(std::string("no output file given"));
      return StdioPlan{mode, -1, file->c_str()};
  }
  return std::unexpected(std::string("unknown stdio mode"));
}

// The parent's environment with `extra` added; a name in `extra` replaces the
// parent's value.
std::vector<std::string> merged_environment(
    const std::vector<std::pair<std::string, std::string>>& extra) {
  std::map<std::string, std::string, std::less<>> overrides(extra.begin(), extra.end());
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto name = text.substr(0, text.find('='));
    if (!overrides.contains(name)) entries.emplace_back(text);
  }
  for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

ExitStatus status_from_wait(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
  return status;
}

// One piped output stream of run_process: stores up to a cap and splits lines.
class OutputReader {
 public:
  OutputReader(int fd, std::string& store, std::size_t cap,
               const std::function<void(std::string_view)>& on_line)
      : fd_(fd), store_(store), cap_(cap), on_line_(on_line) {}

  int fd() const { return fd_; }
  bool open() const { return open_; }

  // Reads what is available; at end of stream delivers a last unterminated line.
  void read_some() {
    char buffer[65536];
    ssize_t count;
    do {
      count = ::read(fd_, buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    if (count <= 0) {
      open_ = false;
      if (!pending_.empty()) emit(pending_);
      pending_.clear();
      return;
    }
    std::string_view chunk(buffer, static_cast<std::size_t>(count));
    store_.append(chunk.substr(0, cap_ - std::min(cap_, store_.size())));
    if (on_line_) split_lines(chunk);
  }

 private:
  void split_lines(std::string_view chunk) {
    pending_.append(chunk);
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1)
      emit(std::string_view(pending_).substr(start, end - start));
    pending_.erase(0, start);
    if (pending_.size() > MAX_PENDING_LINE) {
      emit(pending_);
      pending_.clear();
    }
  }

  void emit(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    on_line_(line);
  }

  int fd_;
  std::string& store_;
  std::size_t cap_;
  const std::function<void(std::string_view)>& on_line_;
  std::string pending_;
  bool open_ = true;
};

// The children spawned and not yet reaped, with whether each leads a
// process group of its own. They are killed when this process exits, so a
// child left waiting (on a FIFO given as its input, say) never outlives it.
// A child leaves the list in the same locked step that reaps it, so the exit
// never signals a pid that has been reused.
struct LiveChildren {
  std::mutex lock;
  std::map<pid_t, bool> running;
};

LiveChildren& live_children() {
  // Never destroyed: the exit handler may run after static destructors.
  static auto* children = new LiveChildren;
  return *children;
}

void kill_live_children() {
  LiveChildren& children = live_children();
  std::scoped_lock hold(children.lock);
  for (const auto& [pid, own_group] : children.running) ::kill(own_group ? -pid : pid, SIGKILL);
}

void remember_child(pid_t pid, bool own_group) {
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(kill_live_children); });
  LiveChildren& children = live_children();
  std::scoped_lock hold(children.lock);
  children.running[pid] = own_group;
}

// Reaps the child if it has ended: its status, an empty status when it was
// reaped elsewhere, or none while it runs.
std::optional<ExitStatus> reap_if_ended(pid_t pid) {
  LiveChildren& children = live_children();
  std::scoped_lock hold(children.lock);
  int raw = 0;
  pid_t result;
  do {
    result = ::waitpid(pid, &raw, WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == 0) return std::nullopt;
  children.running.erase(pid);
  return result == pid ? status_from_wait(raw) : ExitStatus{};
}

}  // namespace

std::string ExitStatus::describe() const {
  if (signal != 0) return "killed by signal " + std::to_string(signal);
  return "exit code " + std::to_string(code);
}

PipeReader::PipeReader(int fd, std::chrono::milliseconds stall_limit)
    : fd_(fd), stall_limit_(stall_limit) {
  if (const int flags = ::fcntl(fd_, F_GETFL); flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  // Lets the writer run ahead by more than the default 64 KiB, so it rarely
  // stops on a full pipe; a refusal leaves the default.
  ::fcntl(fd_, F_SETPIPE_SZ, MAX_PIPE_CAPACITY);
}

PipeRead PipeReader::read(std::span<std::uint8_t> buffer) {
  while (true) {
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got > 0) return {PipeReadOutcome::data, static_cast<std::size_t>(got), 0};
    if (got == 0) return {PipeReadOutcome::end, 0, 0};
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return {PipeReadOutcome::failed, 0, errno};
    pollfd watch{fd_, POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(stall_limit_.count()));
    if (ready == 0) return {PipeReadOutcome::stalled, 0, 0};
    if (ready < 0 && errno != EINTR) return {PipeReadOutcome::failed, 0, errno};
  }
}

std::optional<fs::path> find_on_path(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) return fs::path(name);
  const char* path_variable = std::getenv("PATH");
  std::string_view dirs = path_variable ? path_variable : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = dirs.find(':');
    auto dir = dirs.substr(0, colon);
    fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    struct stat info;
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

std::expected<ChildProcess, std::string> ChildProcess::spawn(const SpawnOptions& options) {
  if (options.argv.empty()) return std::unexpected(std::string("no program given"));
  // Resolved here, so a missing program fails the spawn instead of ending as exit code 127.
  auto program = find_on_path(options.argv.front());
  if (!program) return std::unexpected(error_text(ENOENT));
  std::error_code ec;
  fs::path absolute_program = fs::absolute(*program, ec);  // the child may change directory
  if (ec) return std::unexpected(ec.message());

  ExecPlan plan;
  UniqueFd stdin_end, stdout_end, stderr_end;
  std::vector<UniqueFd> child_ends;
  const std::optional<fs::path> no_file;
  const struct {
    int target;
    Stdio mode;
    const std::optional<fs::path>& file;
    UniqueFd& parent_end;
  } streams[] = {{STDIN_FILENO, options.stdin_mode, no_file, stdin_end},
                 {STDOUT_FILENO, options.stdout_mode, options.stdout_file, stdout_end},
                 {STDERR_FILENO, options.stderr_mode, options.stderr_file, stderr_end}};
  for (const auto& stream : streams) {
    auto planned = plan_stdio(stream.target, stream.mode, stream.file, stream.parent_end, child_ends);
    if (!planned) return std::unexpected(planned.error());
    plan.stdio[stream.target] = *planned;
  }

  std::vector<std::string> arguments = options.argv;
  std::vector<std::string> environment = merged_environment(options.extra_env);
  auto argument_pointers = pointers_to(arguments);
  auto environment_pointers = pointers_to(environment);
  auto report = make_pipe();
  if (!report) return std::unexpected(report.error());
  plan.program = absolute_program.c_str();
  plan.argv = argument_pointers.data();
  plan.envp = environment_pointers.data();
  if (options.working_directory) plan.working_directory = options.working_directory->c_str();
  plan.new_process_group = options.new_process_group;
  plan.descriptor_limit = descriptor_limit_for_children();
  plan.parent = ::getpid();
  plan.report_fd = report->write_end.get();

  auto forked = Spawner::instance().fork_child(plan);
  if (!forked) return std::unexpected(error_text(forked.error()));
  const pid_t pid = *forked;
  // Also avoids a kill of the group before the child has made it.
  if (options.new_process_group) ::setpgid(pid, pid);
  report->write_end.reset();
  child_ends.clear();
  // The report pipe closes at the exec; an errno before it means the child
  // failed to start and has exited.
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report->read_end.get(), &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(error_text(child_error));
  }

  remember_child(pid, options.new_process_group);
  ChildProcess child;
  child.pid_ = pid;
  child.own_group_ = options.new_process_group;
  child.stdin_fd_ = stdin_end.release();
  child.stdout_fd_ = stdout_end.release();
  child.stderr_fd_ = stderr_end.release();
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      own_group_(other.own_group_),
      status_(std::exchange(other.status_, std::nullopt)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      stderr_fd_(std::exchange(other.stderr_fd_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    own_group_ = other.own_group_;
    status_ = std::exchange(other.status_, std::nullopt);
    stdin_fd_ = std::exchange(other.stdin_fd_, -1);
    stdout_fd_ = std::exchange(other.stdout_fd_, -1);
    stderr_fd_ = std::exchange(other.stderr_fd_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  for (int* fd : {&stdin_fd_, &stdout_fd_, &stderr_fd_}) UniqueFd closer(std::exchange(*fd, -1));
  if (pid_ > 0 && !status_) {
    kill();
    wait();
  }
  pid_ = -1;
}

void ChildProcess::close_stdin() { UniqueFd closer(std::exchange(stdin_fd_, -1)); }
UniqueFd ChildProcess::take_stdout() { return UniqueFd(std::exchange(stdout_fd_, -1)); }
UniqueFd ChildProcess::take_stderr() { return UniqueFd(std::exchange(stderr_fd_, -1)); }

std::optional<ExitStatus> ChildProcess::try_wait() {
  if (status_ || pid_ <= 0) return status_;
  status_ = reap_if_ended(pid_);
  return status_;
}

ExitStatus ChildProcess::wait() {
  if (status_ || pid_ <= 0) return status_.value_or(ExitStatus{});
  while (!status_) {
    // Waits for the end without reaping, so that the reaping happens in
    // reap_if_ended together with leaving the list of live children.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
      continue;
    }
    status_ = reap_if_ended(pid_);
  }
  return *status_;
}

std::optional<ExitStatus> ChildProcess::wait_for(milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  if (auto status = try_wait(); status || pid_ <= 0) return status;
  // The child is not reaped yet, so its pid cannot have been reused.
  UniqueFd pidfd(open_pidfd(pid_));
  while (true) {
    auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return try_wait();
    if (pidfd.get() >= 0) {
      pollfd watch{pidfd.get(), POLLIN, 0};
      if (::poll(&watch, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
        pidfd.reset();  // fall back to polling waitpid
    } else {
      std::this_thread::sleep_for(std::min(left, milliseconds(10)));
    }
    if (auto status = try_wait()) return status;
  }
}

void ChildProcess::kill() {
  // Once reaped, the pid may belong to someone else: never signal it then.
  if (pid_ <= 0 || status_) return;
  ::kill(own_group_ ? -pid_ : pid_, SIGKILL);
}

std::expected<RunOutput, std::string> run_process(const SpawnOptions& options,
                                                  const RunLimits& limits) {
  auto child = ChildProcess::spawn(options);
  if (!child) return std::unexpected(child.error());
  child->close_stdin();  // nothing to write

  RunOutput output;
  std::optional<Clock::time_point> deadline;
  if (limits.timeout) deadline = Clock::now() + *limits.timeout;
  auto must_stop = [&] {
    if (limits.cancel && limits.cancel->load()) output.canceled = true;
    else if (deadline && Clock::now() >= *deadline) output.timed_out = true;
    return output.canceled || output.timed_out;
  };
  auto next_wait = [&] {
    auto wait = POLL_SLICE;
    if (deadline)
      wait = std::clamp(std::chrono::ceil<milliseconds>(*deadline - Clock::now()), milliseconds(0),
                        POLL_SLICE);
    return wait;
  };

  std::vector<OutputReader> readers;
  if (child->stdout_fd() >= 0)
    readers.emplace_back(child->stdout_fd(), output.out, limits.max_output_bytes,
                         limits.on_stdout_line);
  if (child->stderr_fd() >= 0)
    readers.emplace_back(child->stderr_fd(), output.err, limits.max_output_bytes,
                         limits.on_stderr_line);

  bool stopped = false;
  while (!stopped) {
    std::vector<pollfd> watched;
    std::vector<OutputReader*> owners;
    for (auto& reader : readers)
      if (reader.open()) {
        watched.push_back({reader.fd(), POLLIN, 0});
        owners.push_back(&reader);
      }
    if (watched.empty()) break;
    int ready = ::poll(watched.data(), watched.size(), static_cast<int>(next_wait().count()));
    if (ready < 0 && errno != EINTR) return std::unexpected(error_text(errno));
    for (std::size_t i = 0; ready > 0 && i < watched.size(); ++i)
      if (watched[i].revents != 0) owners[i]->read_some();
    stopped = must_stop();
  }
  // The child may outlive its output streams.
  while (!stopped && !child->wait_for(next_wait())) stopped = must_stop();
  if (stopped) child->kill();
  output.status = child->wait();
  return output;
}

}  // namespace ardevo
