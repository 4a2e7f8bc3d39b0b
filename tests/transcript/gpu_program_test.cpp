// Runs of the GPU program runner against the scriptable fake program: the
// output protocol's edge cases, exit codes, error-output tails, cancels and
// the samples file.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"
#include "transcript/gpu_program.h"

namespace ardevo {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempDir;

// Collects emitted events under a lock, since the runner may emit from its watcher threads.
struct Events {
  std::mutex lock;
  std::vector<TranscriptProgress> list;
  TranscriptEmitter emitter() {
    return [this](const TranscriptProgress& event) {
      std::scoped_lock guard(lock);
      list.push_back(event);
    };
  }
  std::vector<double> percents() {
    std::scoped_lock guard(lock);
    std::vector<double> out;
    for (const auto& event : list) out.push_back(event.percent);
    return out;
  }
};

// Three floats, 12 bytes in the samples file, which the fake reports as "pcm-bytes 12".
const std::vector<float> SAMPLES = {0.25F, -0.5F, 0.0F};

struct Outcome {
  GpuRunResult result;
  std::vector<double> percents;
  std::chrono::milliseconds took;
};

// Runs the fake with `script`; raises `cancel` after `cancel_after` when given.
Outcome run_fake(const TempDir& dir, const std::string& script,
                 std::optional<std::chrono::milliseconds> cancel_after = std::nullopt) {
  // The watcher may read the flag for up to one period after the run.
  static std::atomic<bool> cancel{false};
  // Reset for each run, because the static flag is shared by every call.
  cancel = false;
  ScopedEnv env("FAKE_GPU_PROGRAM_SCRIPT", script);
  Events events;
  // A jthread joins when it goes out of scope, so run_fake returns only after the canceller has
  // slept and set the flag.
  std::jthread canceller;
  if (cancel_after) {
    canceller = std::jthread([after = *cancel_after] {
      std::this_thread::sleep_for(after);
      cancel = true;
    });
  }
  const auto started = std::chrono::steady_clock::now();
  auto result = run_gpu_program(events.emitter(), cancel, FAKE_GPU_PROGRAM, dir / "input.f32",
                                dir / "model.bin", SAMPLES, "en");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // Checked after every run, whether it succeeded, failed or was canceled.
  EXPECT_FALSE(std::filesystem::exists(dir / "input.f32")) << "the samples file is removed after the run";
  return {std::move(result), events.percents(), took};
}

std::string failure_text(const GpuRunResult& result) {
  if (result) return "(success)";
  return result.error().kind == GpuRunError::Kind::canceled ? "(canceled)" : result.error().text;
}

TEST(GpuProgramRunner, answers_the_protocol_cases_as_the_program_wrote_them) {
  const std::string six_error_lines = "err a\nerr b\nerr c\nerr d\nerr e\nerr f\n";
  struct Case {
    std::string name;
    std::string script;
    std::vector<TranscriptSegment> segments;  // when success
    std::string failure;                      // expected start of the failure text; empty = success
    std::vector<double> percents;             // after the "Loading…" event at 45
  };
  // Progress maps p to 45 + 0.55·p after clamping to 0-100: 42.4 gives 68.32, 150 and inf give
  // 100, -3, abc and nan give 45, and 20 with a CR gives 56. Lines not written as "PROGRESS
  // <value>" emit nothing. In the result case, elements with a string start, a null end, no text,
  // or that are not objects are dropped, and extra fields are ignored. After a non-UTF-8 line the
  // program dies of a broken pipe (signal 13) instead of blocking on a full pipe.
  const std::vector<Case> cases = {
      {"progress numbers are clamped, and anything else is 0",
       "out PROGRESS 42.4\nout PROGRESS 150\nout PROGRESS -3\nout PROGRESS abc\nout PROGRESS nan\n"
       "out PROGRESS 20\\r\nout progress 30\nout PROGRESS\nout  PROGRESS 40\nout PROGRESS inf\nout RESULT []",
       {}, "", {45 + 0.55 * 42.4, 100, 45, 45, 45, 56, 100}},
      {"the last RESULT counts and incomplete elements are skipped",
       "out RESULT {broken\nout RESULT [{\"start\":0,\"end\":1.5,\"text\":\" Hi\"},{\"start\":\"0\",\"end\":1,"
       "\"text\":\"a\"},{\"start\":1,\"end\":null,\"text\":\"b\"},{\"start\":2,\"end\":3},7,"
       "{\"start\":2,\"end\":3.25,\"text\":\"ok\",\"extra\":1}]",
       {{0, 1.5, " Hi"}, {2, 3.25, "ok"}}, "", {}},
      {"a RESULT that is no array is an empty transcript", "out RESULT {}", {}, "", {}},
      {"a RESULT with CRLF is read without the CR", "out RESULT [{\"start\":1,\"end\":2,\"text\":\"x\"}]\\r",
       {{1, 2, "x"}}, "", {}},
      {"a RESULT that is no JSON fails", "out RESULT [1,\nout PROGRESS 10", {}, "result: ", {50.5}},
      {"a RESULT with a nonzero exit fails with the error tail",
       "out RESULT []\n" + six_error_lines + "exit 1", {}, "exit 1: f | e | d | c | b", {}},
      {"no RESULT with exit 0 fails", "err only line\\r\nexit 0", {}, "exit 0: only line", {}},
      {"exit code 2 fails", "out PROGRESS 5\nexit 2", {}, "exit 2: ", {47.75}},
      {"a line that is not UTF-8 ends the reading; what came before stands",
       "out PROGRESS 10\nout RESULT [{\"start\":0,\"end\":1,\"text\":\"kept\"}]\nout \\xff\\xfe",
       {{0, 1, "kept"}}, "", {50.5}},
      {"a program that writes on after the reading stopped is not left blocked",
       "out RESULT []\nout \\xff\nflood 1000000\nexit 0", {}, "exit signal 13: ", {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    const Outcome outcome = run_fake(dir, test.script);
    ASSERT_FALSE(outcome.percents.empty());
    // The first event is always the loading event at 45; only the events after it are compared.
    EXPECT_EQ(outcome.percents.front(), 45.0);
    const std::vector<double> progress(outcome.percents.begin() + 1, outcome.percents.end());
    ASSERT_EQ(progress.size(), test.percents.size());
    for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_NEAR(progress[i], test.percents[i], 1e-9);
    if (test.failure.empty()) {
      ASSERT_TRUE(outcome.result.has_value()) << failure_text(outcome.result);
      EXPECT_EQ(*outcome.result, test.segments);
    } else {
      // Failures are matched by prefix, because the error tail or parse message that follows
      // varies.
      EXPECT_TRUE(failure_text(outcome.result).starts_with(test.failure)) << failure_text(outcome.result);
    }
  }
}

TEST(GpuProgramRunner, progress_events_show_the_rounded_percent_and_the_elapsed_time) {
  TempDir dir;
  ScopedEnv env("FAKE_GPU_PROGRAM_SCRIPT", "out PROGRESS 42.4\nout RESULT []");
  std::atomic<bool> cancel{false};
  Events events;
  ASSERT_TRUE(run_gpu_program(events.emitter(), cancel, FAKE_GPU_PROGRAM, dir / "input.f32", dir / "m", SAMPLES, "en"));
  // Waits out the watcher's last poll before the list is read without the lock.
  std::this_thread::sleep_for(150ms);  // the watcher's last poll
  ASSERT_EQ(events.list.size(), 2u);
  EXPECT_EQ(events.list[0].phase, "transcribe");
  EXPECT_EQ(events.list[0].message, "Loading the AI model on the GPU…");
  // 42.4 is shown rounded to 42, with the elapsed time as minutes and seconds.
  EXPECT_EQ(events.list[1].message, "Transcribing on the GPU… 42% (0:00 elapsed)");
}

TEST(GpuProgramRunner, starts_the_program_with_the_protocol_command_line_and_the_samples_file) {
  TempDir dir;
  ScopedEnv record("FAKE_GPU_PROGRAM_RECORD", (dir / "record").string());
  const Outcome outcome = run_fake(dir, "out RESULT []");
  ASSERT_TRUE(outcome.result.has_value()) << failure_text(outcome.result);
  std::ifstream file(dir / "record");
  std::stringstream recorded;
  recorded << file.rdbuf();
  // The program gets --model, --pcm and --language as separate arguments, and the fake records the
  // size of the samples file it was given.
  EXPECT_EQ(recorded.str(), "--model\n" + (dir / "model.bin").string() + "\n--pcm\n" + (dir / "input.f32").string() +
                                "\n--language\nen\npcm-bytes 12\n");
}

TEST(GpuProgramRunner, a_cancel_kills_the_program_even_after_its_result_or_with_its_output_closed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"still writing", "out RESULT []\nsleep 20000"},
      {"output closed, still running", "out RESULT []\nclose-stdout\nsleep 20000"},
  };
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    // The cancel comes 300 ms in, while the script would otherwise keep sleeping, whether or not
    // it has already written RESULT or closed its output.
    const Outcome outcome = run_fake(dir, script, 300ms);
    EXPECT_EQ(failure_text(outcome.result), "(canceled)");
  }
}

TEST(GpuProgramRunner, a_program_that_cannot_start_fails_and_leaves_no_samples_file) {
  TempDir dir;
  std::atomic<bool> cancel{false};
  Events events;
  auto result = run_gpu_program(events.emitter(), cancel, dir / "missing-program", dir / "input.f32", dir / "m",
                                SAMPLES, "en");
  // A start failure is reported with a "start: " prefix, and the samples file is gone afterwards
  // as well.
  EXPECT_TRUE(failure_text(result).starts_with("start: ")) << failure_text(result);
  EXPECT_FALSE(std::filesystem::exists(dir / "input.f32"));
}

TEST(GpuProgramRunner, error_output_tail_keeps_five_lines_newest_first) {
  // The five newest lines, newest first, joined by " | "; a CR before a newline is dropped and
  // empty output gives an empty tail.
  EXPECT_EQ(error_output_tail("a\nb\nc\nd\ne\nf\n"), "f | e | d | c | b");
  EXPECT_EQ(error_output_tail("one\r\ntwo"), "two | one");
  EXPECT_EQ(error_output_tail(""), "");
}

}  // namespace
}  // namespace ardevo
