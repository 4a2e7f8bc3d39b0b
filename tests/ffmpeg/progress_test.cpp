/*
 * Unit tests for the progress throttle's timing rule and for the process-wide progress callback
 * slot and the shape of its payload.
 */
#include <gtest/gtest.h>

#include "ffmpeg/progress.h"
#include "ffmpeg_test_support.h"

namespace ardevo {
namespace {

using namespace std::chrono_literals;

TEST(ProgressThrottle, passes_the_first_check_then_at_most_every_250_ms) {
  const auto start = ProgressThrottle::Clock::now();
  ProgressThrottle throttle(start);
  struct Step {
    std::chrono::milliseconds at;
    bool due;
  };
  // The window is measured from the last report that was due: 499 ms is only 249 ms after the
  // report at 250, so it is not due, while 520 is 270 ms after and is due.
  const Step steps[] = {
      {0ms, true},     // the first piece always reports
      {100ms, false},  {249ms, false}, {250ms, true},
      {200ms, false},  // the clock went backwards
      {499ms, false},  {520ms, true},  {2000ms, true},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(throttle.due(start + step.at), step.due) << step.at.count() << " ms";
  }
}

TEST(ProgressSlot, first_callback_stays_and_payload_has_three_numbers_or_text) {
  testing::install_progress_recorder();
  testing::clear_progress();
  bool second_called = false;
  // The recorder installed just before keeps the slot, so this second callback must never run.
  set_ffmpeg_progress_callback([&](const nlohmann::json&) { second_called = true; });
  report_ffmpeg_progress({"download", 5, 10});
  EXPECT_FALSE(second_called);
  auto records = testing::recorded_progress();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].payload,
            (nlohmann::json{{"phase", "download"}, {"downloadedBytes", 5}, {"totalBytes", 10}}));
  // Byte counts must be stored as unsigned JSON numbers.
  EXPECT_TRUE(records[0].payload["downloadedBytes"].is_number_unsigned());
}

}  // namespace
}  // namespace ardevo
