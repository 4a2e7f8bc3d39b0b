// Runs of the real recognition library on espeak-ng speech with a model of
// random weights. Random weights prove loading, threading, cancellation and
// the pipeline (cut points, skipped silence, progress), not recognition
// quality: what the model "hears" is noise.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <mutex>
#include <thread>

#include "transcript/progress.h"
#include "whisper_fixture.h"
#include "whisper_pieces/frame_energy.h"

namespace ardevo {
namespace {

using namespace std::chrono_literals;
using testing::AudioPart;
using testing::make_test_audio;
using testing::random_test_model;

// Texts for make_test_audio, whose parts pair a text with a duration in seconds; an empty text
// gives silence.
const char* const LONG_TEXT =
    "The weather was warm and clear, so we walked along the river to the old market. "
    "There were stalls with fresh bread, cheese, apples and flowers, and a man was playing "
    "the violin near the bridge. We bought some fruit and sat on a bench to watch the boats "
    "go by. Later in the afternoon the wind grew stronger, and dark clouds came in from the west.";
const char* const SHORT_TEXT = "Please close the window before you leave the room tonight.";

// Events recorded from any thread; shared with threads that may outlive a test.
struct EventLog {
  // Guards events and first_at; add notifies arrived so wait_for_any wakes as soon as the first
  // event lands.
  std::mutex lock;
  std::vector<TranscriptProgress> events;
  // Set only by the first event, when the list is still empty.
  std::chrono::steady_clock::time_point first_at;
  std::condition_variable arrived;
  void add(const TranscriptProgress& event) {
    std::scoped_lock guard(lock);
    if (events.empty()) first_at = std::chrono::steady_clock::now();
    events.push_back(event);
    arrived.notify_all();
  }
  std::vector<TranscriptProgress> copy() {
    std::scoped_lock guard(lock);
    return events;
  }
  // Returns false when the limit passes with no event; the predicate also covers spurious wakeups.
  bool wait_for_any(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock);
    return arrived.wait_for(guard, limit, [this] { return !events.empty(); });
  }
};

// The job's flags live as long as the program, as in the application.
std::atomic<bool>& job_cancel() {
  // A function-local static is never destroyed before exit, so detached watcher threads still
  // reading it after a test ends see a live object.
  static std::atomic<bool> cancel{false};
  return cancel;
}

// Collects each piece's report and the time it finished; hooks starts the cancel watcher and the
// progress estimator as detached threads.
struct PieceRun {
  std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
  std::vector<PieceReport> pieces;
  std::vector<std::chrono::steady_clock::time_point> piece_ends;
  PieceRunHooks hooks() {
    PieceRunHooks hooks;
    // The log is captured as a shared_ptr copy so the detached estimator keeps it alive after the
    // PieceRun is gone.
    hooks.start_side_threads = [log = log](std::shared_ptr<PieceShared> shared) -> std::expected<void, std::string> {
      std::thread([shared] { watch_transcript_cancel(job_cancel(), shared); }).detach();
      std::thread([log, shared] {
        estimate_transcript_progress([log](const TranscriptProgress& e) { log->add(e); }, shared);
      }).detach();
      return {};
    };
    // Captures this, so the PieceRun must outlive the transcribe_in_pieces call that invokes this
    // hook.
    hooks.piece_done = [this](const PieceReport& report) {
      pieces.push_back(report);
      piece_ends.push_back(std::chrono::steady_clock::now());
    };
    return hooks;
  }
};

// Samples at 16 kHz to seconds: 480'000 samples is 30 s.
double seconds(std::uint64_t samples) { return static_cast<double>(samples) / 16'000.0; }

TEST(CpuTranscription, cuts_at_quiet_points_skips_silence_and_reports_rising_progress) {
  job_cancel() = false;
  // Speech 0-21 s, silence 21-25 s, speech 25-32 s, silence 32-77 s, speech 77-83 s.
  auto samples = make_test_audio({{LONG_TEXT, 21.0}, {"", 4.0}, {LONG_TEXT, 7.0}, {"", 45.0},
                                  {SHORT_TEXT, 6.0}});
  // The frames come from the same samples before they are moved, so the silence checks below use
  // the pipeline's own speech test.
  const auto frames = analyse_frames(samples);
  const auto silent = [&](double from, double to) {
    return !piece_has_speech(frames, static_cast<std::uint64_t>(from * 16'000),
                             static_cast<std::uint64_t>(to * 16'000));
  };
  const std::uint64_t total = samples.size();

  PieceRun run;
  auto result = transcribe_in_pieces(random_test_model(), std::move(samples), "en", job_cancel(), run.hooks());
  ASSERT_TRUE(result.has_value()) << result.error();

  ASSERT_GE(run.pieces.size(), 3u);
  // The first cut falls in the quiet stretch at the end of the first speech.
  EXPECT_EQ(run.pieces[0].piece.start, 0u);
  EXPECT_GE(seconds(run.pieces[0].piece.end), 20.1);
  EXPECT_LE(seconds(run.pieces[0].piece.end), 25.0);
  // The cut point sits in silence: 0.1 s either side of it holds no speech.
  EXPECT_TRUE(silent(seconds(run.pieces[0].piece.end) - 0.1, seconds(run.pieces[0].piece.end) + 0.1));
  std::size_t skipped = 0;
  for (std::size_t i = 0; i < run.pieces.size(); ++i) {
    const auto& report = run.pieces[i];
    SCOPED_TRACE("piece from " + std::to_string(seconds(report.piece.start)) + " s to " +
                 std::to_string(seconds(report.piece.end)) + " s");
    // No piece is longer than 480'000 samples, 30 s.
    EXPECT_LE(report.piece.end - report.piece.start, 480'000u);
    // A piece is transcribed exactly when it holds speech; silent pieces are skipped, not sent to
    // the model.
    EXPECT_EQ(report.transcribed, !silent(seconds(report.piece.start), seconds(report.piece.end)));
    EXPECT_GT(report.next_start, report.piece.start);
    if (!report.transcribed) {
      ++skipped;
      // Skipped pieces lie inside the 32-77 s silence, with 0.2 s of slack either side.
      EXPECT_GE(seconds(report.piece.start), 32.0 - 0.2);
      EXPECT_LE(seconds(report.piece.end), 77.0 + 0.2);
    }
    // The pieces tile the audio: each starts at the previous piece's next_start.
    if (i + 1 < run.pieces.size()) {
      EXPECT_EQ(run.pieces[i + 1].piece.start, report.next_start);
    }
  }
  EXPECT_GE(skipped, 1u);
  // The last piece reaches within MIN_TAIL_SAMPLES of the end and, covering the final speech, is
  // transcribed.
  EXPECT_GT(run.pieces.back().piece.end + MIN_TAIL_SAMPLES, total - 1);
  EXPECT_TRUE(run.pieces.back().transcribed);

  for (const auto& line : *result) {
    EXPECT_LE(line.start, line.end);
    EXPECT_GE(line.start, 0.0);
    EXPECT_LE(line.end, seconds(total));
  }

  const auto events = run.log->copy();
  ASSERT_FALSE(events.empty());
  // The estimator's first event is at 45 percent; after that the percent never falls, stays finite
  // and stays below 100.
  EXPECT_NEAR(events.front().percent, 45.0, 0.01);
  double previous = 0.0;
  for (const auto& event : events) {
    EXPECT_EQ(event.phase, "transcribe");
    EXPECT_TRUE(std::isfinite(event.percent));
    EXPECT_GE(event.percent, previous);
    EXPECT_LT(event.percent, 100.0);
    previous = event.percent;
  }
}

TEST(CpuTranscription, a_cancel_stops_the_running_piece_and_does_not_reach_the_next_job) {
  job_cancel() = false;
  // Three pieces of speech: whenever the cancel comes, a piece is running.
  const auto speech = make_test_audio({{LONG_TEXT, 25.0}, {LONG_TEXT, 25.0}, {LONG_TEXT, 25.0}});

  PieceRun canceled;
  // Runs on another thread so this one can raise the cancel; the by-reference capture holds
  // because get() waits for the call to finish.
  auto running = std::async(std::launch::async, [&] {
    return transcribe_in_pieces(random_test_model(), speech, "en", job_cancel(), canceled.hooks());
  });
  // The estimator's first event comes as the piece loop begins.
  ASSERT_TRUE(canceled.log->wait_for_any(60s));
  // A short pause so that a piece is already under way when the cancel arrives.
  std::this_thread::sleep_for(150ms);
  // How soon the cancel takes effect is measured by bench_cancel_reactions.
  job_cancel() = true;
  const auto result = running.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Canceled");
  // Fewer than the three pieces were reported, so the loop stopped before the end.
  EXPECT_LT(canceled.pieces.size(), 3u);

  // The next job starts with the cancel cleared, as start_transcript does.
  job_cancel() = false;
  PieceRun next;
  const auto short_speech = make_test_audio({{SHORT_TEXT, 3.0}});
  EXPECT_TRUE(transcribe_in_pieces(random_test_model(), short_speech, "en", job_cancel(), next.hooks()));
  EXPECT_EQ(next.pieces.size(), 1u);
}

TEST(CpuTranscription, emits_load_first_and_gives_the_job_a_message_when_a_thread_cannot_start) {
  job_cancel() = false;
  auto log = std::make_shared<EventLog>();
  int starts = 0;
  // The injected starter fails only the second thread start, with a system-style message; the
  // first goes through start_detached_thread as usual.
  const auto second_start_fails = [&starts](std::function<void()> body) -> std::expected<void, std::string> {
    if (++starts == 2) return std::unexpected(std::string("Resource temporarily unavailable"));
    return start_detached_thread(std::move(body));
  };
  const auto result = run_cpu_transcription([log](const TranscriptProgress& e) { log->add(e); },
                                            job_cancel(), random_test_model(),
                                            std::vector<float>(16'000 * 3, 0.0F), "en", second_start_fails);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Couldn't start a worker thread: Resource temporarily unavailable");
  const auto events = log->copy();
  // Only the load event at 42 percent is emitted before the failure, and the failure text prefixes
  // the starter's message.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].phase, "load");
  EXPECT_EQ(events[0].message, "Loading the AI model…");
  EXPECT_EQ(events[0].percent, 42.0);
}

TEST(CpuTranscription, bad_input_gives_a_message_not_a_crash) {
  job_cancel() = false;
  const auto no_events = [](const TranscriptProgress&) {};
  std::vector<float> with_nan(16'000, 0.1F);
  with_nan[100] = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> with_inf(16'000, 0.1F);
  with_inf[5] = -std::numeric_limits<float>::infinity();
  // A NaN and a negative infinity, each at a single position, are both refused with the same
  // message.
  for (const auto& samples : {with_nan, with_inf}) {
    const auto result = run_cpu_transcription(no_events, job_cancel(), random_test_model(), samples, "en");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "The audio data contains values that are not numbers");
  }

  // Half a second or less holds no piece: an empty transcript.
  const auto empty = run_cpu_transcription(no_events, job_cancel(), random_test_model(), {}, "en");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  // A cancel pressed while the model loads ends the call right after loading.
  job_cancel() = true;
  // 8'000 samples is half a second, the length the comment above says holds no piece, so the
  // canceled load is what ends this call.
  const auto canceled = run_cpu_transcription(no_events, job_cancel(), random_test_model(),
                                              std::vector<float>(8'000, 0.0F), "en");
  // Cleared before the asserts so that a failing assert cannot leave the cancel set for later
  // tests.
  job_cancel() = false;
  ASSERT_FALSE(canceled.has_value());
  EXPECT_EQ(canceled.error(), "Canceled");
}

}  // namespace
}  // namespace ardevo
