/*
 * Checks how progress events are built. ProgressEstimator turns each report of piece progress and
 * a time into a transcribe event. The expected values map a transcription percent p onto 45 + 0.55
 * p, cap it at 99, and between reports climb toward 90 percent of the current piece at a pace
 * learned from the time taken so far. They also check the clamping of percents in the event JSON
 * and the minutes:seconds elapsed text.
 */
#include "transcript/progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>


namespace ardevo {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressEstimator::Clock;

TEST(ProgressEstimator, climbs_toward_the_end_of_the_current_piece) {
  const Clock::time_point t0{};
  struct Step {
    std::chrono::milliseconds at;
    std::int32_t piece_progress;
    double percent;
    const char* message;
  };
  struct Case {
    const char* name;
    double percent_per_piece;
    std::vector<Step> steps;
  };
  // Worked numbers: 45 × (1 − e⁻¹) ≈ 28.4 shows as 28%. At 40 s, 50 points set a pace of 40 s a
  // piece, and 40 s later the climb adds another 28.4 for 78%. At 30 s, 45 × (1 − e⁻¹·⁵) ≈ 34.96
  // shows as 34%, so the message truncates. At 31 s, 20 points give 77.5 s a piece, and 20 + 28.4
  // shows as 48%. The report of 20 lowers the estimate. Out-of-range reports become 0 and a cap of
  // 99.
  const std::vector<Case> cases = {
      {"first pass at once", 50.0, {{0ms, 0, 45.0, "Transcribing… 0% (0:00 elapsed)"}}},
      {"60 s of audio, nothing finished after 20 s",
       50.0, {{0ms, 0, 45.0, nullptr}, {20s, 0, 45.0 + 0.55 * 45.0 * (1 - std::exp(-1.0)),
                                         "Transcribing… 28% (0:20 elapsed)"}}},
      {"half done after 40 s sets the pace to 40 s a piece",
       50.0, {{0ms, 0, 45.0, nullptr}, {40s, 50, 45.0 + 0.55 * 50.0, "Transcribing… 50% (0:40 elapsed)"},
              {80s, 50, 45.0 + 0.55 * (50.0 + 45.0 * (1 - std::exp(-1.0))),
               "Transcribing… 78% (1:20 elapsed)"}}},
      {"all pieces done: never more than 99",
       50.0, {{0ms, 0, 45.0, nullptr}, {65s, 100, 45.0 + 0.55 * 99.0, "Transcribing… 99% (1:05 elapsed)"}}},
      {"one long piece creeps toward 90 % of it",
       100.0, {{3725s, 0, 45.0 + 0.55 * 90.0, "Transcribing… 90% (62:05 elapsed)"}}},
      {"a piece that ends early restarts the climb from what is done",
       50.0, {{30s, 0, 45.0 + 0.55 * 45.0 * (1 - std::exp(-1.5)), "Transcribing… 34% (0:30 elapsed)"},
              {31s, 20, 45.0 + 0.55 * 20.0, "Transcribing… 20% (0:31 elapsed)"},
              {31s + 77500ms, 20, 45.0 + 0.55 * (20.0 + 45.0 * (1 - std::exp(-1.0))),
               "Transcribing… 48% (1:48 elapsed)"}}},
      {"progress outside 0..100 is clamped",
       50.0, {{0ms, -5, 45.0, nullptr}, {1s, 250, 45.0 + 0.55 * 99.0, nullptr}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressEstimator estimator(t0);
    for (const auto& step : c.steps) {
      // The message shows the transcription percent itself, while the event's percent is its place
      // in the whole job.
      const auto event = estimator.pass(step.piece_progress, c.percent_per_piece, t0 + step.at);
      EXPECT_EQ(event.phase, "transcribe");
      EXPECT_NEAR(event.percent, step.percent, 1e-6);
      if (step.message) {
        EXPECT_EQ(event.message, step.message);
      }
    }
  }
}

TEST(ProgressEstimator, a_percent_that_is_not_a_number_never_reaches_an_event) {
  ProgressEstimator estimator(Clock::time_point{});
  // A NaN for the percent per piece still gives a finite percent.
  const auto event = estimator.pass(0, std::numeric_limits<double>::quiet_NaN(), Clock::time_point{} + 5s);
  EXPECT_TRUE(std::isfinite(event.percent));

  // The fields are phase, message, percent, done, error and segments, in that order.
  TranscriptProgress progress{"transcribe", "x", std::numeric_limits<double>::quiet_NaN(), false, std::nullopt, std::nullopt};
  EXPECT_EQ(transcript_progress_json(progress)["percent"], 0.0);
  progress.percent = std::numeric_limits<double>::infinity();
  // In the JSON, a percent that is not finite becomes 0, and one above 100 becomes 100.
  EXPECT_EQ(transcript_progress_json(progress)["percent"], 0.0);
  progress.percent = 180.0;
  EXPECT_EQ(transcript_progress_json(progress)["percent"], 100.0);
}

TEST(ProgressEvent, carries_the_result_only_in_the_last_event) {
  const TranscriptProgress progress{"done", "Transcription finished", 100.0, true, std::nullopt,
                                    std::vector<TranscriptSegment>{{1.0, 2.5, "Hello."}}};
  // Keys in their fixed order.
  EXPECT_EQ(transcript_progress_json(progress).dump(),
            R"({"phase":"done","message":"Transcription finished","percent":100.0,)"
            R"("done":true,"error":null,"segments":[{"start":1.0,"end":2.5,"text":"Hello."}]})");
  const TranscriptProgress failed{"error", "Canceled", 0.0, true, "Canceled", std::nullopt};
  EXPECT_EQ(transcript_progress_json(failed)["error"], "Canceled");
  // A failed final event carries the error text and a null segments value.
  EXPECT_TRUE(transcript_progress_json(failed)["segments"].is_null());
}

TEST(ElapsedText, minutes_and_two_digit_seconds) {
  const std::vector<std::pair<std::int64_t, const char*>> cases = {
      {0, "0:00"}, {59, "0:59"}, {60, "1:00"}, {65, "1:05"}, {3725, "62:05"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(elapsed_text(seconds), text);
}

}  // namespace
}  // namespace ardevo
