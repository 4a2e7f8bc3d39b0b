// The transcription job: the order of a start's refusals, and whole jobs
// through the command table with real ffmpeg, the generated model, the CPU
// path and the fake GPU program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "core/call_harness.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "transcript/gpu_program.h"
#include "transcript/job.h"
#include "transcript/transcript.h"
#include "whisper_fixture.h"

namespace ardevo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::CallHarness;
using testing::ScopedEnv;
using testing::TempDir;

// Every refused language gets this same text, which must match character for character.
const std::string LANGUAGE_TEXT =
    "Only English, Korean, Spanish, German, French, Italian, Portuguese, Japanese, and Chinese are supported";

// The first case has a bad language while a job and an upscale both run and still gets the
// language text, so the language is checked before either busy flag.
TEST(TranscriptStart, refusals_come_in_order_and_change_no_flag) {
  struct Case {
    std::string name;
    std::string language;
    std::optional<std::string> device;
    bool running;
    bool upscaling;
    std::string refusal;  // empty: admitted
    bool gpu = false;
  };
  // Only the exact device "gpu" sets gpu; "GPU" and "" are still admitted but leave the job on the
  // CPU.
  const std::vector<Case> cases = {
      {"upper-case language while a job and an upscale run", "EN", {}, true, true, LANGUAGE_TEXT},
      {"language with a region", "en-US", {}, false, false, LANGUAGE_TEXT},
      {"empty language", "", {}, false, false, LANGUAGE_TEXT},
      {"upscaling busy", "en", {}, false, true, "You can't transcribe while upscaling is running"},
      {"a job already running", "en", {}, true, false, "A transcription is already running"},
      {"no device", "en", {}, false, false, ""},
      {"device GPU in upper case", "ja", "GPU", false, false, "", false},
      {"device empty", "en", "", false, false, "", false},
      {"device gpu", "zh", "gpu", false, false, "", true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    TranscriptJobState job;
    UpscaleJobState upscale;
    job.running = test.running;
    // The cancel flag starts set so that both outcomes can be told apart: a refusal must leave it
    // set and an admitted start must clear it.
    job.cancel = true;
    upscale.busy = test.upscaling;
    auto started = begin_transcript_job(job, upscale, "/media/a.mp4", test.language, test.device);
    if (!test.refusal.empty()) {
      ASSERT_FALSE(started.has_value());
      EXPECT_EQ(started.error(), test.refusal);
      EXPECT_EQ(job.running.load(), test.running);
      EXPECT_TRUE(job.cancel.load()) << "a refused start leaves the cancel flag alone";
      EXPECT_EQ(upscale.busy.load(), test.upscaling);
    } else {
      ASSERT_TRUE(started.has_value()) << started.error();
      EXPECT_EQ(started->input, "/media/a.mp4");
      EXPECT_EQ(started->language, test.language);
      EXPECT_EQ(started->gpu, test.gpu);
      EXPECT_TRUE(job.running.load());
      EXPECT_FALSE(job.cancel.load()) << "a start clears a cancel left from before";
    }
  }
}

// "-v error" keeps ffmpeg quiet except for errors, and "-y" lets it overwrite an output file
// without asking.
void run_ffmpeg(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"ffmpeg", "-v", "error", "-y"});
  SpawnOptions options;
  options.argv = std::move(arguments);
  auto ran = run_process(options);
  ASSERT_TRUE(ran && ran->status.success()) << (ran ? ran->err : ran.error());
}

// Each test gets its own temporary folder as XDG_DATA_HOME, the transcript commands, the test
// model copied into the runtime folder and a 3 s 300 Hz tone at 16 kHz as media.
class TranscriptJob : public ::testing::Test {
 protected:
  // data_home_ reads dir_ here, which works only because dir_ is declared before data_home_;
  // harness_ comes last, after the variable is set.
  TranscriptJob() : data_home_("XDG_DATA_HOME", dir_.str()) {
    register_transcript_commands(harness_.registry);
    // The runtime folder is looked up after XDG_DATA_HOME points at the temporary folder, so the
    // model lands inside it.
    const fs::path whisper = *whisper_runtime_dir();
    fs::copy_file(testing::random_test_model(), whisper / WHISPER_MODEL_FILE);
    run_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=16000", "-t", "3", media().string()});
  }

  fs::path media() const { return dir_ / "tone.wav"; }

  // The fake program goes where gpu_program_path says; what it then does comes from
  // FAKE_GPU_PROGRAM_SCRIPT, which each test sets.
  void install_fake_gpu_program() {
    const fs::path program = *gpu_program_path();
    fs::create_directories(program.parent_path());
    fs::copy_file(FAKE_GPU_PROGRAM, program);
  }

  // Every event of one job, once its final event has come and some time has
  // passed for any late event to show.
  std::vector<nlohmann::ordered_json> start_and_wait(const std::string& body,
                                                     const std::function<void()>& meanwhile = {}) {
    // Events of earlier jobs stay recorded; only a final event after them ends this one.
    const std::size_t earlier = payloads().size();
    // The command answers null at once and the job goes on by itself, so its end can only be seen
    // by polling the recorded events.
    const auto answer = harness_.call_json("start_transcript", body);
    EXPECT_TRUE(answer && answer->kind == Answer::Kind::json && answer->text == "null")
        << (answer ? answer->text : "no command");
    if (meanwhile) meanwhile();
    // A CPU job with the random-weight model takes seconds, minutes on a
    // busy machine.
    const auto deadline = std::chrono::steady_clock::now() + 240s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto events = payloads();
      // A done event counts only when there are more events than before the start, so the final
      // event of an earlier job can't end this wait.
      if (events.size() > earlier && events.back()["done"] == true) break;
      std::this_thread::sleep_for(20ms);
    }
    // The extra wait lets any event that wrongly follows the final one be recorded, so
    // ends_once_with can catch a second final.
    std::this_thread::sleep_for(700ms);
    return payloads();
  }

  // Every call parses all recorded progress events again, including those of earlier jobs in the
  // same test.
  std::vector<nlohmann::ordered_json> payloads() const {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& event : harness_.shell.events_named("transcript-progress")) {
      out.push_back(nlohmann::ordered_json::parse(event.payload_text));
    }
    return out;
  }

  // "phase message" of each event, up to the first CPU estimator line.
  static std::vector<std::string> steps(const std::vector<nlohmann::ordered_json>& events) {
    std::vector<std::string> out;
    for (const auto& event : events) {
      const std::string message = event["message"];
      // The estimator's lines carry elapsed times that vary from run to run, so the list stops at
      // the first of them.
      if (message.starts_with("Transcribing… 0%")) break;
      out.push_back(event["phase"].get<std::string>() + " " + message);
    }
    return out;
  }

  // True only when exactly one event has done set and the last event is in the given phase; a
  // second final anywhere fails it.
  static bool ends_once_with(const std::vector<nlohmann::ordered_json>& events, const std::string& phase) {
    int finals = 0;
    for (const auto& event : events) finals += event["done"] == true;
    return finals == 1 && !events.empty() && events.back()["phase"] == phase;
  }

  TempDir dir_;
  ScopedEnv data_home_;
  CallHarness harness_;
};

TEST_F(TranscriptJob, transcribes_a_media_file_on_the_cpu_and_frees_the_slot) {
  const auto events = start_and_wait(R"({"input":")" + media().string() + R"(","language":"en"})");
  EXPECT_EQ(steps(events), (std::vector<std::string>{"prepare Preparing…", "extract Extracting audio…",
                                                      "transcribe Transcribing…", "load Loading the AI model…"}));
  ASSERT_TRUE(ends_once_with(events, "done")) << events.back().dump();
  const auto& last = events.back();
  // The first 60 characters pin the key order: phase, then message, then percent.
  EXPECT_EQ(last.dump().substr(0, 60), R"({"phase":"done","message":"Transcription finished","percent")");
  EXPECT_EQ(last["percent"], 100.0);
  EXPECT_TRUE(last["error"].is_null());
  EXPECT_TRUE(last["segments"].is_array());
  EXPECT_FALSE(harness_.states.transcript_job.running.load());
}

TEST_F(TranscriptJob, a_failing_gpu_program_hands_the_job_to_the_cpu) {
  install_fake_gpu_program();
  // The script makes the fake program report an error and exit with status 1, which the job must
  // treat as a GPU failure.
  ScopedEnv script("FAKE_GPU_PROGRAM_SCRIPT", "err no device\nexit 1");
  const auto events =
      start_and_wait(R"({"input":")" + media().string() + R"(","language":"en","device":"gpu"})");
  EXPECT_EQ(steps(events),
            (std::vector<std::string>{"prepare Preparing…", "extract Extracting audio…",
                                      "transcribe Loading the AI model on the GPU…",
                                      "transcribe The GPU didn't work, so the CPU carries on…",
                                      "transcribe Transcribing…", "load Loading the AI model…"}));
  EXPECT_TRUE(ends_once_with(events, "done")) << events.back().dump();
  // The raw audio written beside the GPU program for it to read is removed once the program has
  // failed.
  EXPECT_FALSE(fs::exists(gpu_program_path()->parent_path() / "input.f32"));
}

TEST_F(TranscriptJob, the_gpu_programs_segments_are_the_result) {
  install_fake_gpu_program();
  ScopedEnv script("FAKE_GPU_PROGRAM_SCRIPT",
                   "out PROGRESS 50\nout RESULT [{\"start\":0.5,\"end\":2,\"text\":\" Hello there.\"}]");
  const auto events =
      start_and_wait(R"({"input":")" + media().string() + R"(","language":"en","device":"gpu"})");
  ASSERT_TRUE(ends_once_with(events, "done"));
  EXPECT_EQ(events.back()["segments"].dump(), R"([{"start":0.5,"end":2.0,"text":" Hello there."}])");
  // The event before the final one carries the program's PROGRESS 50 mapped to 45 + 0.55 × 50 =
  // 72.5.
  EXPECT_EQ(events[events.size() - 2]["percent"], 45 + 0.55 * 50);
}

TEST_F(TranscriptJob, a_cancel_while_the_gpu_program_runs_ends_the_job_without_the_cpu) {
  install_fake_gpu_program();
  // The long sleep keeps the program running after its first progress line, so the cancel lands
  // while it is still at work.
  ScopedEnv script("FAKE_GPU_PROGRAM_SCRIPT", "out PROGRESS 10\nsleep 30000");
  const auto events =
      start_and_wait(R"({"input":")" + media().string() + R"(","language":"en","device":"gpu"})", [this] {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline &&
               (payloads().empty() || payloads().back()["percent"] != 45 + 0.55 * 10)) {
          std::this_thread::sleep_for(10ms);
        }
        harness_.call_json("cancel_transcript", "{}");
      });
  ASSERT_TRUE(ends_once_with(events, "error"));
  EXPECT_EQ(events.back()["error"], "Canceled");
  // No event says "Transcribing…", so the canceled GPU job was not handed to the CPU.
  for (const auto& event : events) EXPECT_NE(event["message"], "Transcribing…");
  // The slot is free again for the next start.
  EXPECT_EQ(start_and_wait(R"({"input":")" + media().string() + R"(","language":"en"})").back()["phase"], "done");
}

// The input is a FIFO that never carries a byte, so ffmpeg sits in the
// extraction until it is stopped.
TEST_F(TranscriptJob, a_cancel_during_the_audio_extraction_stops_ffmpeg_and_ends_the_job) {
  const fs::path fifo = dir_ / "stalled.wav";
  // The FIFO is made with no writer, so ffmpeg's read of it never gets data.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A writer that opens without waiting finds a reader only while ffmpeg has
  // the FIFO open.
  const auto open_writer = [&fifo] { return ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); };
  int writer = -1;
  const auto events = start_and_wait(R"({"input":")" + fifo.string() + R"(","language":"en"})", [&] {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline && writer < 0) {
      const auto seen = payloads();
      // The writer is tried only once the job reports the extract phase, so the cancel comes
      // during the extraction.
      if (!seen.empty() && seen.back()["phase"] == "extract") writer = open_writer();
      if (writer < 0) std::this_thread::sleep_for(10ms);
    }
    harness_.call_json("cancel_transcript", "{}");
  });
  ASSERT_GE(writer, 0) << "ffmpeg never opened the input";
  ASSERT_TRUE(ends_once_with(events, "error")) << events.back().dump();
  EXPECT_EQ(events.back()["error"], "Canceled");
  // No transcribe event shows that the job stopped at the extraction and did not go on to
  // recognition.
  for (const auto& event : events) EXPECT_NE(event["phase"], "transcribe") << event.dump();
  EXPECT_FALSE(harness_.states.transcript_job.running.load());
  // No reader is left: ffmpeg was stopped, not left waiting on the input.
  errno = 0;
  // ENXIO here means no reader is left on the FIFO, so ffmpeg really was stopped.
  const int late_writer = open_writer();
  EXPECT_EQ(late_writer, -1);
  EXPECT_EQ(errno, ENXIO);
  if (late_writer >= 0) ::close(late_writer);
  ::close(writer);
}

TEST_F(TranscriptJob, bad_input_ends_with_the_extraction_message_and_frees_the_slot) {
  // A single blue frame gives a file with no audio stream.
  run_ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=32x32", "-frames:v", "1", (dir_ / "still.png").string()});
  std::ofstream(dir_ / "notes.txt") << "not media";
  // The three inputs are a missing file, an image with no audio and a text file; each must fail
  // the same way.
  for (const std::string input : {(dir_ / "missing.mp4").string(), (dir_ / "still.png").string(),
                                  (dir_ / "notes.txt").string()}) {
    SCOPED_TRACE(input);
    const std::size_t before = payloads().size();
    const auto all = start_and_wait(R"({"input":")" + input + R"(","language":"en"})");
    // Events of earlier loop rounds stay recorded, so only those from this start on are checked.
    const std::vector<nlohmann::ordered_json> events(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    ASSERT_TRUE(ends_once_with(events, "error"));
    EXPECT_EQ(events.back()["error"], "Audio extraction failed");
    // The failed event reports 0 percent, not the progress reached before the failure.
    EXPECT_EQ(events.back()["percent"], 0.0);
    EXPECT_FALSE(harness_.states.transcript_job.running.load());
  }
}

}  // namespace
}  // namespace ardevo
