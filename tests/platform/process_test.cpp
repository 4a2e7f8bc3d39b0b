#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

SpawnOptions shell(std::string script) { return SpawnOptions{.argv = {"sh", "-c", std::move(script)}}; }

RunOutput run_ok(const SpawnOptions& options, const RunLimits& limits = {}) {
  auto result = run_process(options, limits);
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.value_or(RunOutput{});
}

// True once `pid` is gone or only a zombie nobody has reaped yet.
bool process_ended(pid_t pid) {
  for (auto until = Clock::now() + 3s; Clock::now() < until; std::this_thread::sleep_for(20ms)) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    if (close != std::string::npos && text.substr(close + 2, 1) == "Z") return true;
  }
  return false;
}

using testing::TempDir;

TEST(ChildProcessTest, ReportsExitCodesAndSignals) {
  struct Case {
    std::string script;
    int code;
    int signal;
    bool success;
    std::string description;
  };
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

TEST(ChildProcessTest, MissingProgramFailsSpawnWithSystemText) {
  const std::string not_found = std::strerror(ENOENT);
  for (std::string program : {"ardevo-no-such-program", "/nonexistent/ardevo-program"}) {
    auto child = ChildProcess::spawn({.argv = {program}});
    ASSERT_FALSE(child.has_value()) << program;
    EXPECT_EQ(child.error(), not_found) << program;
    auto run = run_process({.argv = {program}});
    ASSERT_FALSE(run.has_value()) << program;
    EXPECT_EQ(run.error(), not_found) << program;
  }
  EXPECT_FALSE(ChildProcess::spawn({}).has_value());
}

TEST(ChildProcessTest, MissingWorkingDirectoryFailsSpawn) {
  auto child = ChildProcess::spawn({.argv = {"true"}, .working_directory = "/nonexistent/dir"});
  EXPECT_FALSE(child.has_value());
}

TEST(ChildProcessTest, ArgumentsAreNotInterpretedByAShell) {
  auto output = run_ok({.argv = {"printf", "%s|", "a b", "$HOME", "*", "'q'"}});
  EXPECT_EQ(output.out, "a b|$HOME|*|'q'|");
}

TEST(ChildProcessTest, FindsProgramsOnPathOnly) {
  auto found = find_on_path("sh");
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->is_absolute());
  EXPECT_EQ(find_on_path("./relative/prog"), fs::path("./relative/prog"));
  EXPECT_FALSE(find_on_path("ardevo-no-such-program").has_value());
  EXPECT_FALSE(find_on_path("").has_value());
}

TEST(ChildProcessTest, StdinIsNullUnlessPiped) {
  auto start = Clock::now();
  auto output = run_ok({.argv = {"cat"}}, {.timeout = 5s});
  EXPECT_FALSE(output.timed_out);
  EXPECT_TRUE(output.status.success());
  EXPECT_EQ(output.out, "");
  EXPECT_LT(Clock::now() - start, 3s);

  // A piped stdin that run_process has nothing to write to is closed at once.
  auto piped = run_ok({.argv = {"cat"}, .stdin_mode = Stdio::pipe}, {.timeout = 5s});
  EXPECT_FALSE(piped.timed_out);
  EXPECT_TRUE(piped.status.success());
}

TEST(ChildProcessTest, PipedStdinReachesTheChild) {
  auto child = ChildProcess::spawn({.argv = {"tr", "a-z", "A-Z"}, .stdin_mode = Stdio::pipe});
  ASSERT_TRUE(child.has_value()) << child.error();
  std::string_view text = "hello\n";
  ASSERT_EQ(::write(child->stdin_fd(), text.data(), text.size()), ssize_t(text.size()));
  child->close_stdin();
  EXPECT_EQ(child->stdin_fd(), -1);
  char buffer[64];
  std::string got;
  for (ssize_t n; (n = ::read(child->stdout_fd(), buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  EXPECT_EQ(got, "HELLO\n");
  EXPECT_TRUE(child->wait().success());
}

TEST(ChildProcessTest, BothPipesFullOfOutputDoNotDeadlock) {
  // Alternating large writes block on whichever pipe is not being drained.
  auto output = run_ok(shell("for i in 1 2; do head -c 1500000 /dev/zero | tr '\\0' e >&2;"
                             " head -c 1500000 /dev/zero | tr '\\0' o; done"),
                       {.timeout = 20s});
  EXPECT_FALSE(output.timed_out);
  EXPECT_TRUE(output.status.success());
  EXPECT_EQ(output.out, std::string(3000000, 'o'));
  EXPECT_EQ(output.err, std::string(3000000, 'e'));
}

TEST(ChildProcessTest, LineCallbacksJoinPartialReadsAndStripLineBreaks) {
  std::vector<std::string> out_lines, err_lines;
  RunLimits limits{.timeout = 10s,
                   .on_stdout_line = [&](std::string_view line) { out_lines.emplace_back(line); },
                   .on_stderr_line = [&](std::string_view line) { err_lines.emplace_back(line); }};
  auto output = run_ok(shell("printf 'ab'; sleep 0.1; printf 'c\\r\\nd'; printf 'x\\n' >&2;"
                             " sleep 0.1; printf 'e\\n\\nlast'"),
                       limits);
  EXPECT_EQ(out_lines, (std::vector<std::string>{"abc", "de", "", "last"}));
  EXPECT_EQ(err_lines, (std::vector<std::string>{"x"}));
  EXPECT_EQ(output.out, "abc\r\nde\n\nlast");
}

TEST(ChildProcessTest, OutputBeyondTheCapIsReadAndDiscarded) {
  std::size_t lines = 0;
  auto output = run_ok(shell("yes | head -n 200000"),
                       {.timeout = 10s,
                        .max_output_bytes = 1000,
                        .on_stdout_line = [&](std::string_view) { ++lines; }});
  EXPECT_FALSE(output.timed_out);
  EXPECT_TRUE(output.status.success());
  EXPECT_EQ(output.out.size(), 1000u);
  EXPECT_EQ(lines, 200000u);  // callbacks still see every line
}

TEST(ChildProcessTest, TimeoutKillsTheChildQuickly) {
  auto start = Clock::now();
  auto output = run_ok({.argv = {"sleep", "30"}}, {.timeout = 200ms});
  EXPECT_TRUE(output.timed_out);
  EXPECT_FALSE(output.canceled);
  EXPECT_EQ(output.status.signal, SIGKILL);
  EXPECT_LT(Clock::now() - start, 3s);
}

TEST(ChildProcessTest, TimeoutAppliesAfterTheChildClosesItsOutput) {
  auto start = Clock::now();
  auto output = run_ok(shell("exec >&- 2>&-; sleep 30"), {.timeout = 200ms});
  EXPECT_TRUE(output.timed_out);
  EXPECT_LT(Clock::now() - start, 3s);
}

TEST(ChildProcessTest, CancelFlagSetFromAnotherThreadKillsTheChild) {
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancel = true;
  });
  auto start = Clock::now();
  auto output = run_ok({.argv = {"sleep", "30"}}, {.timeout = 20s, .cancel = &cancel});
  canceller.join();
  EXPECT_TRUE(output.canceled);
  EXPECT_FALSE(output.timed_out);
  EXPECT_EQ(output.status.signal, SIGKILL);
  EXPECT_LT(Clock::now() - start, 3s);
}

TEST(ChildProcessTest, KillReachesGrandchildrenInTheGroup) {
  auto child = ChildProcess::spawn(shell("sleep 30 & echo $!; wait"));
  ASSERT_TRUE(child.has_value()) << child.error();
  std::string line;
  char c;
  while (::read(child->stdout_fd(), &c, 1) == 1 && c != '\n') line += c;
  pid_t grandchild = std::atoi(line.c_str());
  ASSERT_GT(grandchild, 0);
  child->kill();
  EXPECT_EQ(child->wait().signal, SIGKILL);
  EXPECT_TRUE(process_ended(grandchild));
}

TEST(ChildProcessTest, TimeoutReachesGrandchildrenHoldingThePipe) {
  pid_t grandchild = 0;
  auto start = Clock::now();
  auto output = run_ok(shell("sleep 30 & echo $!"),
                       {.timeout = 300ms, .on_stdout_line = [&](std::string_view line) {
                          grandchild = std::atoi(std::string(line).c_str());
                        }});
  EXPECT_TRUE(output.timed_out);
  EXPECT_LT(Clock::now() - start, 3s);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(process_ended(grandchild));
}

TEST(ChildProcessTest, DestructorKillsAndReaps) {
  pid_t running, exited;
  {
    auto child = ChildProcess::spawn({.argv = {"sleep", "30"}});
    ASSERT_TRUE(child.has_value()) << child.error();
    running = child->pid();
    auto done = ChildProcess::spawn({.argv = {"true"}});
    ASSERT_TRUE(done.has_value()) << done.error();
    exited = done->pid();
    std::this_thread::sleep_for(100ms);
  }
  for (pid_t pid : {running, exited}) {
    errno = 0;
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << pid;
    EXPECT_EQ(errno, ECHILD) << "child " << pid << " was left unreaped";
  }
}

TEST(ChildProcessTest, MovedHandleOwnsTheChild) {
  auto spawned = ChildProcess::spawn({.argv = {"sleep", "30"}});
  ASSERT_TRUE(spawned.has_value()) << spawned.error();
  ChildProcess first = std::move(*spawned);
  pid_t pid = first.pid();
  ChildProcess second = std::move(first);
  EXPECT_EQ(first.pid(), -1);
  EXPECT_EQ(second.pid(), pid);
  EXPECT_FALSE(second.try_wait().has_value());
  second = std::move(*ChildProcess::spawn({.argv = {"true"}}));  // the sleeper is killed and reaped
  errno = 0;
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_TRUE(second.wait().success());
}

TEST(ChildProcessTest, WaitForHonoursItsLimit) {
  auto child = ChildProcess::spawn({.argv = {"sleep", "30"}});
  ASSERT_TRUE(child.has_value()) << child.error();
  auto start = Clock::now();
  EXPECT_FALSE(child->wait_for(150ms).has_value());
  auto waited = Clock::now() - start;
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, 2s);
  child->kill();
  auto status = child->wait_for(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGKILL);

  auto quick = ChildProcess::spawn(shell("sleep 0.1; exit 4"));
  ASSERT_TRUE(quick.has_value()) << quick.error();
  auto quick_status = quick->wait_for(5s);
  ASSERT_TRUE(quick_status.has_value());
  EXPECT_EQ(quick_status->code, 4);
}

TEST(ChildProcessTest, PipesDoNotLeakIntoOtherChildren) {
  // If cat's stdin write end leaked into the sleeper, cat would not see end of input.
  auto cat = ChildProcess::spawn({.argv = {"cat"}, .stdin_mode = Stdio::pipe});
  ASSERT_TRUE(cat.has_value()) << cat.error();
  auto sleeper = ChildProcess::spawn({.argv = {"sleep", "30"}});
  ASSERT_TRUE(sleeper.has_value()) << sleeper.error();
  cat->close_stdin();
  auto status = cat->wait_for(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->success());
}

TEST(ChildProcessTest, WorkingDirectoryAndEnvironment) {
  TempDir dir;
  ::setenv("ARDEVO_TEST_REPLACED", "old", 1);
  ::setenv("ARDEVO_TEST_KEPT", "kept", 1);
  auto output = run_ok({.argv = {"sh", "-c",
                                 "pwd; echo \"$ARDEVO_TEST_NEW|$ARDEVO_TEST_KEPT\";"
                                 " env | grep -c '^ARDEVO_TEST_REPLACED='; echo \"$ARDEVO_TEST_REPLACED\""},
                        .working_directory = dir.path(),
                        .extra_env = {{"ARDEVO_TEST_NEW", "new"}, {"ARDEVO_TEST_REPLACED", "fresh"}}});
  ::unsetenv("ARDEVO_TEST_REPLACED");
  ::unsetenv("ARDEVO_TEST_KEPT");
  EXPECT_EQ(output.out, fs::canonical(dir.path()).string() + "\nnew|kept\n1\nfresh\n");
}

TEST(ChildProcessTest, RelativeProgramPathIsResolvedBeforeChangingDirectory) {
  TempDir dir;
  fs::create_directory(dir.path() / "work");
  auto script = dir.path() / "tool.sh";
  std::ofstream(script) << "#!/bin/sh\necho ran in \"$(pwd)\"\n";
  fs::permissions(script, fs::perms::owner_all);
  auto previous = fs::current_path();
  fs::current_path(dir.path());
  auto output = run_process({.argv = {"./tool.sh"}, .working_directory = dir.path() / "work"});
  fs::current_path(previous);
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_EQ(output->out, "ran in " + fs::canonical(dir.path() / "work").string() + "\n");
}

TEST(ChildProcessTest, OutputCanGoToNullOrBeAppendedToFiles) {
  TempDir dir;
  auto log = dir.path() / "log.txt";
  std::ofstream(log) << "old\n";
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
  EXPECT_FALSE(ChildProcess::spawn(no_file).has_value());
}

}  // namespace
}  // namespace ardevo
