/*
 * Tests ChildProcess, run_process, find_on_path and PipeReader by spawning real programs such as
 * sh, cat, tr and sleep. run_process is checked for exit status reporting, captured output with a
 * size cap, line callbacks, timeouts and cancellation. ChildProcess is checked for its pipes,
 * waits, kill, moves and destruction. Several tests read /proc or call waitpid directly to prove
 * that a child or grandchild was killed and reaped. Two tests fork a separate parent so that its
 * exit, or its death by SIGKILL, can be watched from outside.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Wraps a script in sh -c so tests can use redirection, loops and background jobs; all other
// options keep their defaults.
SpawnOptions shell(std::string script) { return SpawnOptions{.argv = {"sh", "-c", std::move(script)}}; }

// Turns a spawn failure into a test failure that carries the error text, then returns an empty
// RunOutput so the caller's checks fail instead of touching an error value.
RunOutput run_ok(const SpawnOptions& options, const RunLimits& limits = {}) {
  auto result = run_process(options, limits);
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.value_or(RunOutput{});
}

// True once `pid` is gone or only a zombie nobody has reaped yet; false when
// it still runs after a generous wait.
bool process_ended(pid_t pid) {
  // Polls every 20 ms for up to 30 s.
  for (auto until = Clock::now() + 30s; Clock::now() < until; std::this_thread::sleep_for(20ms)) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // No stat file means the pid no longer exists.
    if (!stat) return true;
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The state letter comes two characters after the ')' that ends the command name; searching
    // from the end keeps a ')' inside the name from misleading the check.
    auto close = text.rfind(')');
    if (close != std::string::npos && text.substr(close + 2, 1) == "Z") return true;
  }
  return false;
}

using testing::TempDir;

TEST(ChildProcessTest, reports_exit_codes_and_signals) {
  struct Case {
    std::string script;
    int code;
    int signal;
    bool success;
    std::string description;
  };
  // signal 0 means no signal, and code -1 marks a run ended by a signal. kill -TERM $$ makes the
  // shell signal itself, so describe() names signal 15.
  const Case cases[] = {
      {"exit 0", 0, 0, true, "exit code 0"},
      {"exit 3", 3, 0, false, "exit code 3"},
      {"kill -TERM $$", -1, SIGTERM, false, "killed by signal 15"},
  };
  for (const auto& c : cases) {
    auto output = run_ok(shell(c.script));
    EXPECT_EQ(output.status.code, c.code) << c.script;
    EXPECT_EQ(output.status.signal, c.signal) << c.script;
    EXPECT_EQ(output.status.success(), c.success) << c.script;
    EXPECT_EQ(output.status.describe(), c.description) << c.script;
  }
}

TEST(ChildProcessTest, missing_program_fails_spawn_with_system_text) {
  const std::string not_found = std::strerror(ENOENT);
  // A bare name searched on PATH and an absolute path must both fail at spawn, not as a child
  // exit, and with the same text strerror gives for ENOENT.
  for (std::string program : {"ardevo-no-such-program", "/nonexistent/ardevo-program"}) {
    auto child = ChildProcess::spawn({.argv = {program}});
    ASSERT_FALSE(child.has_value()) << program;
    EXPECT_EQ(child.error(), not_found) << program;
    auto run = run_process({.argv = {program}});
    ASSERT_FALSE(run.has_value()) << program;
    EXPECT_EQ(run.error(), not_found) << program;
  }
  // An empty argv also fails to spawn.
  EXPECT_FALSE(ChildProcess::spawn({}).has_value());
}

TEST(ChildProcessTest, missing_working_directory_fails_spawn) {
  // A working directory that does not exist must fail the spawn rather than run true somewhere
  // else.
  auto child = ChildProcess::spawn({.argv = {"true"}, .working_directory = "/nonexistent/dir"});
  EXPECT_FALSE(child.has_value());
}

TEST(ChildProcessTest, arguments_are_not_interpreted_by_a_shell) {
  // Each argv element arrives whole: the space, $HOME, * and quotes come back from printf
  // unchanged.
  auto output = run_ok({.argv = {"printf", "%s|", "a b", "$HOME", "*", "'q'"}});
  EXPECT_EQ(output.out, "a b|$HOME|*|'q'|");
}

TEST(ChildProcessTest, finds_programs_on_path_only) {
  auto found = find_on_path("sh");
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->is_absolute());
  // A name containing a slash is returned as given, with no PATH search and without being made
  // absolute.
  EXPECT_EQ(find_on_path("./relative/prog"), fs::path("./relative/prog"));
  EXPECT_FALSE(find_on_path("ardevo-no-such-program").has_value());
  // An empty name is never found.
  EXPECT_FALSE(find_on_path("").has_value());
}

TEST(ChildProcessTest, stdin_is_null_unless_piped) {
  // cat on a terminal or an open pipe would wait until the time limit.
  auto output = run_ok({.argv = {"cat"}}, {.timeout = 30s});
  EXPECT_FALSE(output.timed_out);
  EXPECT_TRUE(output.status.success());
  EXPECT_EQ(output.out, "");

  // A piped stdin that run_process has nothing to write to is closed at once.
  auto piped = run_ok({.argv = {"cat"}, .stdin_mode = Stdio::pipe}, {.timeout = 5s});
  EXPECT_FALSE(piped.timed_out);
  EXPECT_TRUE(piped.status.success());
}

TEST(ChildProcessTest, piped_stdin_reaches_the_child) {
  auto child = ChildProcess::spawn({.argv = {"tr", "a-z", "A-Z"}, .stdin_mode = Stdio::pipe});
  ASSERT_TRUE(child.has_value()) << child.error();
  std::string_view text = "hello\n";
  // The whole write must be taken. close_stdin then sets stdin_fd to -1 and gives tr end of input,
  // which is what lets the read loop below end.
  ASSERT_EQ(::write(child->stdin_fd(), text.data(), text.size()), ssize_t(text.size()));
  child->close_stdin();
  EXPECT_EQ(child->stdin_fd(), -1);
  char buffer[64];
  std::string got;
  // Reads until end of file, which comes once tr exits and its stdout closes.
  for (ssize_t n; (n = ::read(child->stdout_fd(), buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  EXPECT_EQ(got, "HELLO\n");
  EXPECT_TRUE(child->wait().success());
}

TEST(ChildProcessTest, both_pipes_full_of_output_do_not_deadlock) {
  // Alternating large writes block on whichever pipe is not being drained.
  auto output = run_ok(shell("for i in 1 2; do head -c 1500000 /dev/zero | tr '\\0' e >&2;"
                             " head -c 1500000 /dev/zero | tr '\\0' o; done"),
                       {.timeout = 20s});
  EXPECT_FALSE(output.timed_out);
  EXPECT_TRUE(output.status.success());
  // Each stream carries 3,000,000 bytes from two rounds of 1,500,000, far more than a default pipe
  // buffer, so both streams must be drained together.
  EXPECT_EQ(output.out, std::string(3000000, 'o'));
  EXPECT_EQ(output.err, std::string(3000000, 'e'));
}

TEST(ChildProcessTest, line_callbacks_join_partial_reads_and_strip_line_breaks) {
  std::vector<std::string> out_lines, err_lines;
  RunLimits limits{.timeout = 10s,
                   .on_stdout_line = [&](std::string_view line) { out_lines.emplace_back(line); },
                   .on_stderr_line = [&](std::string_view line) { err_lines.emplace_back(line); }};
  // stdout arrives in separate reads as 'ab', 'c\r\nd' and 'e\n\nlast'. The callback joins 'ab'
  // and 'c' into 'abc', drops the \r\n, and joins 'd' and 'e' into 'de'. It keeps the empty line
  // between the two \n and delivers the unterminated 'last' at the end, while out keeps the raw
  // bytes.
  auto output = run_ok(shell("printf 'ab'; sleep 0.1; printf 'c\\r\\nd'; printf 'x\\n' >&2;"
                             " sleep 0.1; printf 'e\\n\\nlast'"),
                       limits);
  EXPECT_EQ(out_lines, (std::vector<std::string>{"abc", "de", "", "last"}));
  EXPECT_EQ(err_lines, (std::vector<std::string>{"x"}));
  EXPECT_EQ(output.out, "abc\r\nde\n\nlast");
}

TEST(ChildProcessTest, output_beyond_the_cap_is_read_and_discarded) {
  std::size_t lines = 0;
  // yes | head -n 200000 writes 200000 lines of 'y'. out stops at 1000 bytes, but reading goes on,
  // so the child finishes and the callback still counts every line.
  auto output = run_ok(shell("yes | head -n 200000"),
                       {.timeout = 10s,
                        .max_output_bytes = 1000,
                        .on_stdout_line = [&](std::string_view) { ++lines; }});
  EXPECT_FALSE(output.timed_out);
  EXPECT_TRUE(output.status.success());
  EXPECT_EQ(output.out.size(), 1000u);
  EXPECT_EQ(lines, 200000u);  // callbacks still see every line
}

// Reads a child's whole output through a PipeReader in pieces of `piece`
// bytes; the outcome that ended the stream is kept.
struct PipeDrain {
  std::string bytes;
  // The outcome of the final read, which is the first one that is not data.
  PipeReadOutcome last = PipeReadOutcome::end;
  // The largest single read, used to show that reads can span more than one pipe buffer.
  std::size_t largest_piece = 0;
};

// Reads until the reader reports anything other than data, appending each piece; stall_limit is
// how long a read may wait with no data.
PipeDrain drain(ChildProcess& child, std::size_t piece, std::chrono::milliseconds stall_limit) {
  PipeDrain drained;
  PipeReader reader(child.stdout_fd(), stall_limit);
  std::vector<std::uint8_t> buffer(piece);
  while (true) {
    const PipeRead read = reader.read(buffer);
    drained.last = read.outcome;
    if (read.outcome != PipeReadOutcome::data) break;
    drained.bytes.append(reinterpret_cast<const char*>(buffer.data()), read.count);
    drained.largest_piece = std::max(drained.largest_piece, read.count);
  }
  return drained;
}

TEST(ChildProcessTest, pipe_reader_takes_whole_streams_in_large_pieces) {
  // Written in bursts with pauses, so reads find the pipe both full and empty.
  auto child = ChildProcess::spawn(shell("for i in 1 2 3; do head -c 600000 /dev/zero | tr '\\0' p;"
                                         " sleep 0.05; done"));
  ASSERT_TRUE(child) << child.error();
  // A 256 KiB buffer against 1,800,000 bytes in three 600,000-byte bursts. The 10 s limit is far
  // longer than the 0.05 s pauses, so the stream ends with end rather than stalled.
  const PipeDrain drained = drain(*child, 256 * 1024, 10s);
  EXPECT_EQ(drained.last, PipeReadOutcome::end);
  EXPECT_EQ(drained.bytes, std::string(1800000, 'p'));
  EXPECT_GT(drained.largest_piece, 64u * 1024u);  // more than one default pipe's worth
  EXPECT_TRUE(child->wait().success());
}

TEST(ChildProcessTest, pipe_reader_reports_a_stall_after_its_limit) {
  // printf writes 'start', then sleep keeps stdout open for 30 s, so after 'start' the reader sees
  // neither data nor an end.
  auto child = ChildProcess::spawn(shell("printf start; sleep 30"));
  ASSERT_TRUE(child) << child.error();
  const auto start = Clock::now();
  const PipeDrain drained = drain(*child, 1024, 300ms);
  EXPECT_EQ(drained.last, PipeReadOutcome::stalled);
  EXPECT_EQ(drained.bytes, "start");
  // The stall is reported no sooner than the 300 ms limit.
  EXPECT_GE(Clock::now() - start, 300ms);
}

TEST(ChildProcessTest, timeout_kills_the_child_quickly) {
  // sleep 30 against a 200 ms limit: the run must end by SIGKILL, marked timed_out and not
  // canceled.
  auto output = run_ok({.argv = {"sleep", "30"}}, {.timeout = 200ms});
  EXPECT_TRUE(output.timed_out);
  EXPECT_FALSE(output.canceled);
  EXPECT_EQ(output.status.signal, SIGKILL);
}

TEST(ChildProcessTest, timeout_applies_after_the_child_closes_its_output) {
  // exec >&- 2>&- closes both outputs at once, so end of output comes long before the child exits;
  // the timeout must still cover the wait for exit.
  auto output = run_ok(shell("exec >&- 2>&-; sleep 30"), {.timeout = 200ms});
  EXPECT_TRUE(output.timed_out);
  EXPECT_EQ(output.status.signal, SIGKILL);
}

TEST(ChildProcessTest, cancel_flag_set_from_another_thread_kills_the_child) {
  std::atomic<bool> cancel{false};
  // Sets the flag after 200 ms. The 25 s timeout is long enough that only the flag can end the run
  // first.
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancel = true;
  });
  auto output = run_ok({.argv = {"sleep", "30"}}, {.timeout = 25s, .cancel = &cancel});
  canceller.join();
  EXPECT_TRUE(output.canceled);
  EXPECT_FALSE(output.timed_out);
  EXPECT_EQ(output.status.signal, SIGKILL);
}

TEST(ChildProcessTest, kill_reaches_grandchildren_in_the_group) {
  // The shell backgrounds sleep, prints its pid and waits for it, so kill() must end the
  // backgrounded sleep as well as the shell.
  auto child = ChildProcess::spawn(shell("sleep 30 & echo $!; wait"));
  ASSERT_TRUE(child.has_value()) << child.error();
  // Reads one byte at a time up to the newline, so only the pid line is taken.
  std::string line;
  char c;
  while (::read(child->stdout_fd(), &c, 1) == 1 && c != '\n') line += c;
  pid_t grandchild = std::atoi(line.c_str());
  ASSERT_GT(grandchild, 0);
  child->kill();
  EXPECT_EQ(child->wait().signal, SIGKILL);
  EXPECT_TRUE(process_ended(grandchild));
}

TEST(ChildProcessTest, timeout_reaches_grandchildren_holding_the_pipe) {
  pid_t grandchild = 0;
  // The shell exits at once, but the backgrounded sleep keeps the stdout pipe open, so output
  // never ends; the timeout must kill the sleep as well.
  auto output = run_ok(shell("sleep 30 & echo $!"),
                       {.timeout = 300ms, .on_stdout_line = [&](std::string_view line) {
                          grandchild = std::atoi(std::string(line).c_str());
                        }});
  EXPECT_TRUE(output.timed_out);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(process_ended(grandchild));
}

TEST(ChildProcessTest, destructor_kills_and_reaps) {
  pid_t running, exited;
  {
    auto child = ChildProcess::spawn({.argv = {"sleep", "30"}});
    ASSERT_TRUE(child.has_value()) << child.error();
    running = child->pid();
    auto done = ChildProcess::spawn({.argv = {"true"}});
    ASSERT_TRUE(done.has_value()) << done.error();
    exited = done->pid();
    // Gives true time to exit, so one handle is destroyed over an exited child and the other over
    // a running one.
    std::this_thread::sleep_for(100ms);
  }
  // ECHILD from waitpid shows the pid is no longer an unreaped child, so both destructors reaped
  // their children.
  for (pid_t pid : {running, exited}) {
    errno = 0;
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << pid;
    EXPECT_EQ(errno, ECHILD) << "child " << pid << " was left unreaped";
  }
}

TEST(ChildProcessTest, children_still_running_are_killed_when_the_process_exits) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  // The forked process spawns a sleeper, reports its pid through the pipe, and calls std::exit.
  // std::exit runs no destructors of automatic objects, so the ChildProcess destructor never runs.
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    // Exits while its handle still owns a running child, as the application
    // ends with work in flight.
    auto child = ChildProcess::spawn({.argv = {"sleep", "30"}});
    // -1 reports a failed spawn, which then fails the ASSERT_GT in the parent.
    const pid_t pid = child ? child->pid() : -1;
    (void)!::write(report[1], &pid, sizeof pid);
    std::exit(0);
  }
  ::close(report[1]);
  pid_t grandchild = -1;
  // Blocks until the forked process has written the pid.
  ASSERT_EQ(::read(report[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
  ::close(report[0]);
  // The forked process has fully exited before the sleeper is checked.
  ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
  ASSERT_GT(grandchild, 0);
  const bool ended = process_ended(grandchild);
  // A sleeper still running is killed so it does not outlive the test.
  if (!ended) ::kill(grandchild, SIGKILL);
  EXPECT_TRUE(ended) << "the child outlived the process that spawned it";
}

TEST(ChildProcessTest, a_child_outlives_the_thread_that_spawned_it) {
  // Jobs spawn from pool threads that may end while the child should run on.
  std::optional<ChildProcess> child;
  // The thread spawns the child and ends before any wait, so the child must survive its spawning
  // thread.
  std::thread spawner([&] {
    auto spawned = ChildProcess::spawn({.argv = {"sleep", "30"}});
    if (spawned) child.emplace(std::move(*spawned));
  });
  spawner.join();
  ASSERT_TRUE(child);
  // No status within 500 ms means sleep 30 is still running.
  EXPECT_FALSE(child->wait_for(500ms).has_value()) << "the child ended with its spawning thread";
  child->kill();
  EXPECT_EQ(child->wait().signal, SIGKILL);
}

TEST(ChildProcessTest, children_die_with_a_process_that_is_killed) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    // Spawns from a thread that then ends, and is killed with no chance to
    // clean up, as a crash or SIGKILL ends the application.
    // Longer than the wait for its end below, so only a kill ends it in time.
    pid_t pid = -1;
    std::optional<ChildProcess> child;
    std::thread spawner([&] {
      auto spawned = ChildProcess::spawn({.argv = {"sleep", "120"}});
      if (spawned) child.emplace(std::move(*spawned));
    });
    spawner.join();
    if (child) pid = child->pid();
    (void)!::write(report[1], &pid, sizeof pid);
    // Blocks in pause forever, so only the SIGKILL below ends it, with no exit handlers or
    // destructors run.
    for (;;) ::pause();
  }
  ::close(report[1]);
  pid_t grandchild = -1;
  ASSERT_EQ(::read(report[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
  ::close(report[0]);
  ASSERT_GT(grandchild, 0);
  // The sleeper must then end within process_ended's 30 s, well before its own 120 s.
  ASSERT_EQ(::kill(parent, SIGKILL), 0);
  ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
  const bool ended = process_ended(grandchild);
  if (!ended) ::kill(grandchild, SIGKILL);
  EXPECT_TRUE(ended) << "the child outlived the killed process that spawned it";
}

TEST(ChildProcessTest, moved_handle_owns_the_child) {
  auto spawned = ChildProcess::spawn({.argv = {"sleep", "30"}});
  ASSERT_TRUE(spawned.has_value()) << spawned.error();
  ChildProcess first = std::move(*spawned);
  pid_t pid = first.pid();
  ChildProcess second = std::move(first);
  // A moved-from handle reports pid -1.
  EXPECT_EQ(first.pid(), -1);
  EXPECT_EQ(second.pid(), pid);
  // try_wait has no status while the sleep is still running.
  EXPECT_FALSE(second.try_wait().has_value());
  second = std::move(*ChildProcess::spawn({.argv = {"true"}}));  // the sleeper is killed and reaped
  errno = 0;
  // ECHILD shows that the move assignment reaped the child it replaced.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_TRUE(second.wait().success());
}

TEST(ChildProcessTest, wait_for_honours_its_limit) {
  auto child = ChildProcess::spawn({.argv = {"sleep", "30"}});
  ASSERT_TRUE(child.has_value()) << child.error();
  auto start = Clock::now();
  // A 150 ms limit against a 30 s sleep must return no status.
  EXPECT_FALSE(child->wait_for(150ms).has_value());
  auto waited = Clock::now() - start;
  // A wait past the limit would have seen the child's end 30 s later.
  EXPECT_GE(waited, 150ms);
  child->kill();
  // After kill, the status must arrive well within 5 s.
  auto status = child->wait_for(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGKILL);

  auto quick = ChildProcess::spawn(shell("sleep 0.1; exit 4"));
  ASSERT_TRUE(quick.has_value()) << quick.error();
  // wait_for must return when the child exits after 0.1 s, with exit code 4, rather than wait out
  // the full 5 s.
  auto quick_status = quick->wait_for(5s);
  ASSERT_TRUE(quick_status.has_value());
  EXPECT_EQ(quick_status->code, 4);
}

TEST(ChildProcessTest, pipes_do_not_leak_into_other_children) {
  // If cat's stdin write end leaked into the sleeper, cat would not see end of input.
  auto cat = ChildProcess::spawn({.argv = {"cat"}, .stdin_mode = Stdio::pipe});
  ASSERT_TRUE(cat.has_value()) << cat.error();
  auto sleeper = ChildProcess::spawn({.argv = {"sleep", "30"}});
  ASSERT_TRUE(sleeper.has_value()) << sleeper.error();
  // Closes cat's stdin while the sleeper still runs; cat ends only if no other process holds the
  // write end of its pipe.
  cat->close_stdin();
  auto status = cat->wait_for(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->success());
}

TEST(ChildProcessTest, only_the_standard_descriptors_reach_the_child) {
  TempDir dir;
  // Held open without close-on-exec, as a stream and a listening socket are.
  std::ofstream(dir.path() / "held.txt") << "held";
  std::ifstream held_file(dir.path() / "held.txt");
  ASSERT_TRUE(held_file.is_open());
  // A plain socket without SOCK_CLOEXEC; the check below confirms the flag is clear, so only the
  // spawn code can keep it from reaching the child.
  UniqueFd held_socket(::socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_TRUE(held_socket);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(held_socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(held_socket.get(), 1), 0);
  ASSERT_EQ(::fcntl(held_socket.get(), F_GETFD) & FD_CLOEXEC, 0);

  // ls lists its own descriptors; 3 is the one it reads the listing through.
  const std::string expected = "0\n1\n2\n3\n";
  const fs::path listing = dir.path() / "listing.txt";
  struct Case {
    std::string name;
    Stdio stdin_mode;
    Stdio stdout_mode;
    Stdio stderr_mode;
  };
  // The cases mix pipe, null, file and inherited modes across the three streams, and each must
  // leave the child only descriptors 0, 1 and 2, plus the one ls reads through.
  const Case cases[] = {
      {"output piped", Stdio::null, Stdio::pipe, Stdio::pipe},
      {"input piped, output to a file", Stdio::pipe, Stdio::append_to_file, Stdio::null},
      {"error stream inherited", Stdio::null, Stdio::append_to_file, Stdio::inherit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The listing file is removed each round, so append_to_file starts from an empty file.
    fs::remove(listing);
    auto output = run_ok({.argv = {"ls", "-1", "/proc/self/fd"},
                          .stdin_mode = c.stdin_mode,
                          .stdout_mode = c.stdout_mode,
                          .stderr_mode = c.stderr_mode,
                          .stdout_file = listing});
    EXPECT_TRUE(output.status.success()) << output.err;
    std::stringstream text;
    // Piped output arrives in out; otherwise the listing is read back from the file.
    if (c.stdout_mode == Stdio::pipe) {
      text << output.out;
    } else {
      text << std::ifstream(listing).rdbuf();
    }
    EXPECT_EQ(text.str(), expected);
  }
}

TEST(ChildProcessTest, working_directory_and_environment) {
  TempDir dir;
  ::setenv("ARDEVO_TEST_REPLACED", "old", 1);
  ::setenv("ARDEVO_TEST_KEPT", "kept", 1);
  // The script prints its directory, both variables, how many times the replaced name appears in
  // env, and that name's value. The expected 1 and 'fresh' show that extra_env replaces an
  // inherited variable rather than adding a duplicate.
  auto output = run_ok({.argv = {"sh", "-c",
                                 "pwd; echo \"$ARDEVO_TEST_NEW|$ARDEVO_TEST_KEPT\";"
                                 " env | grep -c '^ARDEVO_TEST_REPLACED='; echo \"$ARDEVO_TEST_REPLACED\""},
                        .working_directory = dir.path(),
                        .extra_env = {{"ARDEVO_TEST_NEW", "new"}, {"ARDEVO_TEST_REPLACED", "fresh"}}});
  ::unsetenv("ARDEVO_TEST_REPLACED");
  ::unsetenv("ARDEVO_TEST_KEPT");
  // canonical resolves any symlink in the temporary path, so it compares with what pwd prints.
  EXPECT_EQ(output.out, fs::canonical(dir.path()).string() + "\nnew|kept\n1\nfresh\n");
}

TEST(ChildProcessTest, relative_program_path_is_resolved_before_changing_directory) {
  TempDir dir;
  fs::create_directory(dir.path() / "work");
  // The script prints its working directory; it lives in dir, while the child runs in dir/work.
  auto script = dir.path() / "tool.sh";
  std::ofstream(script) << "#!/bin/sh\necho ran in \"$(pwd)\"\n";
  fs::permissions(script, fs::perms::owner_all);
  auto previous = fs::current_path();
  // ./tool.sh is relative to the test's own directory, so it is found only if resolved before the
  // child changes into work.
  fs::current_path(dir.path());
  auto output = run_process({.argv = {"./tool.sh"}, .working_directory = dir.path() / "work"});
  // Restores the working directory before any assertion can return early.
  fs::current_path(previous);
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_EQ(output->out, "ran in " + fs::canonical(dir.path() / "work").string() + "\n");
}

TEST(ChildProcessTest, output_can_go_to_null_or_be_appended_to_files) {
  TempDir dir;
  auto log = dir.path() / "log.txt";
  std::ofstream(log) << "old\n";
  // Both streams append to the same file across two runs, so 'old' and each run's lines must
  // remain, in order.
  SpawnOptions options = shell("echo out; echo err >&2");
  options.stdout_mode = Stdio::append_to_file;
  options.stdout_file = log;
  options.stderr_mode = Stdio::append_to_file;
  options.stderr_file = log;
  for (int i = 0; i < 2; ++i) {
    auto output = run_ok(options);
    EXPECT_TRUE(output.status.success());
    EXPECT_EQ(output.out, "");
  }
  std::stringstream text;
  text << std::ifstream(log).rdbuf();
  EXPECT_EQ(text.str(), "old\nout\nerr\nout\nerr\n");

  auto silent = run_ok({.argv = {"sh", "-c", "echo out; echo err >&2"},
                        .stdout_mode = Stdio::null,
                        .stderr_mode = Stdio::null});
  EXPECT_EQ(silent.out, "");
  EXPECT_EQ(silent.err, "");

  SpawnOptions no_file = shell("true");
  no_file.stdout_mode = Stdio::append_to_file;
  // append_to_file with no stdout_file must fail the spawn.
  EXPECT_FALSE(ChildProcess::spawn(no_file).has_value());
}

}  // namespace
}  // namespace ardevo
