/*
 * Tests the upscale job's shared state and the helpers around it: admission in begin_upscale_job,
 * the cancel flag and child slot, finish_upscale_job's reaping and last event, the progress
 * payload text, the support answer, watch_upscale_child running a tool with a log, and the rules
 * that read the engine's percent, log summary and exit status. A job follows one path:
 * begin_upscale_job sets busy and clears cancel, watch_upscale_child keeps the child in the job's
 * slot and polls it until it exits or is cancelled, and finish_upscale_job reaps the child, emits
 * the final event and only then clears busy.
 */
#include <signal.h>

#include <thread>

#include "upscale/child_watch.h"
#include "upscale/image_job.h"
#include "upscale/job_state.h"
#include "upscale/upscale_messages.h"
#include "upscale_test_support.h"

namespace ardevo::testing {
namespace {

// Spawns "sleep 30" to fill the child slot with a long-lived process; a failed spawn throws so the
// test fails loudly.
std::shared_ptr<ChildProcess> sleeping_child() {
  SpawnOptions options;
  options.argv = {"sleep", "30"};
  auto child = ChildProcess::spawn(options);
  if (!child) throw std::runtime_error(child.error());
  return std::make_shared<ChildProcess>(std::move(*child));
}

// Signal 0 delivers nothing and only tests the pid; an exited but unreaped child still answers
// true, so false here means it was reaped.
bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0; }

class Admission : public UpscaleTest {};

// The first failing check wins in the order GPU, transcription, model name (case-sensitive, so
// "X4PLUS" fails), scale per model (x4plus only 4, animevideov3 2 to 4), then busy; success
// returns the engine's model name. The first case fails every check yet gets only the GPU text.
TEST_F(Admission, checks_run_in_order_and_the_first_failure_wins) {
  struct Case {
    bool gpu;
    bool transcribing;
    bool busy;
    std::string model;
    std::uint32_t scale;
    std::string expected;  // engine model name, or the refusal
  } cases[] = {
      {false, true, true, "nope", 9, "This feature isn't available because no GPU was found"},
      {true, true, false, "nope", 4, "You can't upscale while a transcription is running"},
      {true, false, false, "X4PLUS", 4, "Unsupported model"},
      {true, false, false, "x4plus", 2, "x4plus supports only 4× scale"},
      {true, false, false, "animevideov3", 1, "animevideov3 supports only 2×, 3×, or 4× scale"},
      {true, false, false, "animevideov3", 5, "animevideov3 supports only 2×, 3×, or 4× scale"},
      {true, false, true, "animevideov3", 3, "Upscaling is already running"},
      {true, false, false, "x4plus", 4, "realesrgan-x4plus"},
      {true, false, false, "animevideov3", 2, "realesr-animevideov3"},
  };
  for (const auto& c : cases) {
    SharedStates states;
    states.transcript_job.running = c.transcribing;
    states.upscale_job.busy = c.busy;
    // Set beforehand so the test can see whether admission clears it.
    states.upscale_job.cancel = true;
    auto begun = begin_upscale_job(states.upscale_job, states.transcript_job, c.gpu, c.model, c.scale);
    EXPECT_EQ(begun ? *begun : begun.error(), c.expected) << c.model << " x" << c.scale;
    // Only a start that is accepted clears the cancel flag of the job before it.
    EXPECT_EQ(states.upscale_job.cancel.load(), !begun.has_value()) << c.model;
    EXPECT_EQ(states.upscale_job.busy.load(), c.busy || begun.has_value()) << c.model;
  }
}

// A refused second start must leave the running job's child, its pid and its set cancel flag
// untouched, and the process alive.
TEST_F(Admission, a_second_start_leaves_the_running_jobs_child_and_cancel_alone) {
  auto& job = states_.upscale_job;
  ASSERT_TRUE(begin_upscale_job(job, states_.transcript_job, true, "x4plus", 4));
  job.child = sleeping_child();
  const pid_t pid = job.child->pid();
  job.cancel = true;
  auto second = begin_upscale_job(job, states_.transcript_job, true, "animevideov3", 2);
  EXPECT_EQ(second.error(), "Upscaling is already running");
  EXPECT_TRUE(job.cancel.load());
  ASSERT_TRUE(job.child);
  EXPECT_EQ(job.child->pid(), pid);
  EXPECT_TRUE(process_exists(pid));
}

TEST_F(Admission, a_cancel_without_a_job_does_not_stop_the_next_job) {
  install_engine();
  make_fixture({"-f", "lavfi", "-i", "testsrc=size=32x24", "-frames:v", "1", (temp_ / "in.png").string()});
  // Cancelling with no job sets the flag, but the next accepted start clears it, so this run
  // reaches done.
  cancel_upscale(states_.upscale_job);
  auto engine = begin_upscale_job(states_.upscale_job, states_.transcript_job, true, "x4plus", 4);
  ASSERT_TRUE(engine);
  run_image_upscale_job(states_.upscale_job, states_.ffmpeg_ready, reporter(),
                        {(temp_ / "in.png").string(), (temp_ / "out.png").string(), "x4plus", *engine, 4, {}});
  EXPECT_EQ(progress(IMAGE_UPSCALE_PROGRESS_EVENT).back()["phase"], "done");
  EXPECT_FALSE(states_.upscale_job.busy.load());
}

TEST_F(Admission, the_end_of_a_job_reaps_its_child_before_a_new_job_may_start) {
  auto& job = states_.upscale_job;
  job.busy = true;
  job.child = sleeping_child();
  const pid_t pid = job.child->pid();
  bool alive_when_free = true;
  // Spins until busy drops, then checks the pid; false proves the child was reaped before busy was
  // cleared, so a new job never overlaps the old child.
  std::thread watcher([&] {
    while (job.busy.load()) std::this_thread::yield();
    // Reaped: the pid names no process any more.
    alive_when_free = process_exists(pid);
  });
  // On failure the "done" message is not used: the event carries the error text, percent 0 and
  // done true.
  finish_upscale_job(job, reporter(), UPSCALE_PROGRESS_EVENT, std::unexpected("Canceled"), "done");
  watcher.join();
  EXPECT_FALSE(alive_when_free);
  EXPECT_FALSE(job.child);
  const auto last = progress(UPSCALE_PROGRESS_EVENT).back();
  EXPECT_EQ(last, (nlohmann::json{{"phase", "error"}, {"message", "Canceled"}, {"percent", 0},
                                  {"done", true}, {"error", "Canceled"}, {"webview", "main"}}));
}

// The text the pages receive: phase, message, percent, done and error, then
// the label of the web view that started the work.
TEST_F(Admission, progress_reaches_the_pages_with_its_keys_in_order) {
  // Midway events go straight through the reporter; the other cases end a job, where success gives
  // phase "done", the given message, percent 100.0 and a null error. The payload text prints
  // percent as a double.
  struct Case {
    std::string_view event;
    std::optional<UpscaleProgress> midway;  // else the job's end with `outcome`
    std::expected<void, std::string> outcome;
    std::string text;
  } cases[] = {
      {UPSCALE_PROGRESS_EVENT, UpscaleProgress{"download", "Downloading", 42.5, false, std::nullopt}, {},
       R"({"phase":"download","message":"Downloading","percent":42.5,"done":false,"error":null,"webview":"main"})"},
      {IMAGE_UPSCALE_PROGRESS_EVENT, std::nullopt, {},
       R"({"phase":"done","message":"AI upscaling finished","percent":100.0,"done":true,"error":null,"webview":"main"})"},
      {UPSCALE_PROGRESS_EVENT, std::nullopt, std::unexpected("Canceled"),
       R"({"phase":"error","message":"Canceled","percent":0.0,"done":true,"error":"Canceled","webview":"main"})"},
  };
  for (const auto& c : cases) {
    if (c.midway) {
      reporter().emit(c.event, *c.midway);
    } else {
      // finish_upscale_job ends a running job, so busy is set first.
      states_.upscale_job.busy = true;
      finish_upscale_job(states_.upscale_job, reporter(), c.event, c.outcome, "AI upscaling finished");
    }
    const auto events = shell_.events_named(c.event);
    ASSERT_FALSE(events.empty()) << c.text;
    EXPECT_EQ(events.back().payload_text, c.text);
  }
}

// Without a GPU the answer carries the no-GPU text; os is "linux" in both answers and the message
// is empty when supported.
TEST(UpscaleSupport, the_answer_says_supported_os_and_message_in_this_order) {
  EXPECT_EQ(upscale_support_payload(upscale_support(false)).dump(),
            R"({"supported":false,"os":"linux","message":"This feature isn't available because no GPU was found"})");
  EXPECT_EQ(upscale_support_payload(upscale_support(true)).dump(), R"({"supported":true,"os":"linux","message":""})");
}

class WatchedRuns : public UpscaleTest {
 protected:
  // Writes the script, runs it with its log at tool.log, builds the start-failure text from the
  // cause and counts every poll.
  std::expected<void, std::string> run_script(std::string_view body) {
    write_script(temp_ / "tool.sh", body);
    WatchedRun run;
    run.argv = {(temp_ / "tool.sh").string()};
    run.log = temp_ / "tool.log";
    run.start_failed = [](std::string_view cause) { return "start failed: " + std::string(cause); };
    run.on_poll = [this] { ++polls_; };
    return watch_upscale_child(states_.upscale_job, run);
  }
  int polls_ = 0;
};

// The failure text comes from the log summary when any line besides percent lines remains, else
// from the exit status: percent lines only give "exit code: 3", a lone blank line gives the
// signal, seven letters give the last five joined by " / ", and exit 0 succeeds; the slot is empty
// after each run.
TEST_F(WatchedRuns, a_failed_exit_is_described_by_the_log_or_the_exit_status) {
  struct Case {
    std::string script;
    std::string expected;
  } cases[] = {
      {"echo 10.00% >&2; echo 50.00% >&2; exit 3\n", "External process failed: exit code: 3"},
      {"echo ' ' >&2; kill -SEGV $$\n", "External process failed: killed by signal: SIGSEGV (11)"},
      {"for l in a b c d e f g; do echo $l >&2; echo 5% >&2; done; exit 1\n",
       "External process failed: c / d / e / f / g"},
      {"exit 0\n", ""},
  };
  for (const auto& c : cases) {
    auto result = run_script(c.script);
    EXPECT_EQ(result ? "" : result.error(), c.expected) << c.script;
    EXPECT_FALSE(states_.upscale_job.child);
  }
}

// A cancel after 400 ms ends the 30 s sleep with "Canceled", and at least one poll ran first.
TEST_F(WatchedRuns, a_cancel_kills_the_child_at_once) {
  std::thread canceler([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    cancel_upscale(states_.upscale_job);
  });
  auto result = run_script("sleep 30\n");
  canceler.join();
  EXPECT_EQ(result.error(), "Canceled");
  EXPECT_GE(polls_, 1);
  EXPECT_FALSE(states_.upscale_job.child);
}

// A child left in the slot before a run is killed when the new run takes the slot.
TEST_F(WatchedRuns, a_leftover_child_in_the_slot_is_killed_not_released) {
  states_.upscale_job.child = sleeping_child();
  const pid_t leftover = states_.upscale_job.child->pid();
  ASSERT_TRUE(run_script("exit 0\n"));
  EXPECT_FALSE(process_exists(leftover));
}

TEST_F(WatchedRuns, a_program_that_cannot_start_says_so) {
  WatchedRun run;
  run.argv = {(temp_ / "missing").string()};
  run.log = temp_ / "missing.log";
  run.start_failed = upscale_text::upscale_start_failed;
  auto result = watch_upscale_child(states_.upscale_job, run);
  EXPECT_TRUE(result.error().starts_with("Couldn't start upscaling: ")) << result.error();
  // The log file exists even though the program never started.
  EXPECT_TRUE(std::filesystem::exists(temp_ / "missing.log"));
}

// A valid percent p from 0 to 100 maps to 10 + 0.85 × p: 0 gives 10, 45 gives 48.25, 37.5 gives
// 41.875 and 100 gives 95. Out-of-range, nan, inf and unreadable lines are skipped, so "30%, 150%,
// -3%" gives 35.5; a log with no valid line, or no log at all, gives 27. A trailing "\r" and
// spaces around the number or the "%" are accepted.
TEST(ProgressRules, engine_percent_follows_the_last_valid_percent_line) {
  struct Case {
    std::string log;
    double percent;
  } cases[] = {
      {"0.00%\n", 10},
      {"", 27},
      {"starting\n", 27},
      {"100.00%\n", 95},
      {"45.00%\r\n", 48.25},
      {"30%\n150%\n-3%\n", 35.5},
      {"  37.5 %  \n", 41.875},
      {"40%\n\xff\xfe garbage\n", 44},
      {"nan%\ninf%\n", 27},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(engine_percent_from_log(c.log), c.percent) << c.log;
  EXPECT_DOUBLE_EQ(engine_percent("/nonexistent/log"), 27);
}

// Keeps the last five lines that are neither blank nor percent lines, trimmed of spaces and "\r"
// and joined by " / "; a log with none of these gives no summary.
TEST(ProgressRules, log_summaries_drop_blank_and_percent_lines) {
  struct Case {
    std::string log;
    std::optional<std::string> summary;
  } cases[] = {
      {"a\nb\nc\nd\ne\nf\ng\n", "c / d / e / f / g"},
      {"10%\n \n100.00%\n", std::nullopt},
      {"  only one  \r\n50%\n", "only one"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(summarize_log_text(c.log), c.summary) << c.log;
}

TEST(ProgressRules, exit_statuses_read_in_english) {
  // A normal exit gives its code, and a signal gives its name and number.
  EXPECT_EQ(describe_exit_status({3, 0}), "exit code: 3");
  EXPECT_EQ(describe_exit_status({-1, SIGKILL}), "killed by signal: SIGKILL (9)");
  EXPECT_EQ(describe_exit_status({-1, SIGTERM}), "killed by signal: SIGTERM (15)");
}

}  // namespace
}  // namespace ardevo::testing
