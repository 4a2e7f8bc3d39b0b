/*
 * Exercises the recognition wrapper: the cap on the thread count, stopping a run through the abort
 * flag, the failure text for each stage, and the library parameters the wrapper sets or clears.
 * The abort test loads the random model, creates one state and runs the same speech against it
 * three times, so the last run also checks that an aborted run leaves that state usable.
 */
#include "whisper_pieces/whisper_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "whisper_fixture.h"

namespace ardevo {
namespace {

using testing::make_test_audio;
using testing::random_test_model;

TEST(WhisperModel, recognition_threads_stay_within_four_processors) {
  // Each pair is a processor count and the expected thread count: zero or below gives 4, 1 to 4
  // pass through unchanged, and anything above 4 is capped at 4.
  const std::pair<int, int> cases[] = {{0, 4}, {-1, 4}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {8, 4}, {64, 4}};
  for (const auto& [processors, threads] : cases) {
    EXPECT_EQ(recognition_threads_for(processors), threads) << processors << " processors";
  }
}

TEST(WhisperModel, a_raised_abort_flag_stops_a_recognition) {
  auto context = load_whisper_model(random_test_model());
  ASSERT_TRUE(context.has_value()) << context.error();
  auto state = create_whisper_state(context->get());
  ASSERT_TRUE(state.has_value()) << state.error();
  const auto speech = make_test_audio({{"Tell me a story about the sea and the ships.", 20.0}});

  std::atomic<bool> abort{false};
  const auto params = piece_params("en", recognition_thread_count(), &abort);
  // The first run, with the flag down, must succeed, so that the later failure can only come from
  // the flag.
  ASSERT_TRUE(run_whisper(context->get(), *state, params, speech).has_value());
  const auto segments = read_segments(state->get());
  ASSERT_TRUE(segments.has_value());

  abort = true;
  const auto aborted = run_whisper(context->get(), *state, params, speech);
  ASSERT_FALSE(aborted.has_value());
  // An abort is reported with the encoder-stage text, the same text whisper_failure_text gives for
  // -6.
  EXPECT_EQ(aborted.error(), "Failed to run the encoder.");

  // The state serves the next recognition.
  abort = false;
  EXPECT_TRUE(run_whisper(context->get(), *state, params, speech).has_value());
}

TEST(WhisperModel, failure_codes_get_the_texts_of_their_stage) {
  EXPECT_EQ(whisper_failure_text(-2), "Failed to calculate the spectrogram for some reason.");
  EXPECT_EQ(whisper_failure_text(-6), "Failed to run the encoder.");
  EXPECT_EQ(whisper_failure_text(-8), "Failed to run the decoder.");
  EXPECT_EQ(whisper_failure_text(-9), "Failed to run the decoder.");
  // -7 has no stage text of its own, so the generic text carries the code itself.
  EXPECT_EQ(whisper_failure_text(-7),
            "Generic whisper error. Varies depending on the function. Error code: -7");
}

TEST(WhisperModel, parameters_turn_off_what_the_library_turns_on) {
  const auto context = cpu_context_params();
  EXPECT_FALSE(context.use_gpu);
  EXPECT_FALSE(context.flash_attn);
  EXPECT_FALSE(context.dtw_token_timestamps);
  EXPECT_EQ(context.dtw_mem_size, 128u * 1024 * 1024);

  std::atomic<bool> abort{false};
  const auto piece = piece_params("de", 3, &abort);
  EXPECT_EQ(piece.strategy, WHISPER_SAMPLING_GREEDY);
  EXPECT_EQ(piece.greedy.best_of, 5);
  EXPECT_STREQ(piece.language, "de");
  EXPECT_EQ(piece.n_threads, 3);
  EXPECT_TRUE(piece.no_context);
  EXPECT_TRUE(piece.suppress_nst);
  EXPECT_FALSE(piece.translate || piece.print_special || piece.print_progress ||
               piece.print_realtime || piece.print_timestamps);
  ASSERT_NE(piece.abort_callback, nullptr);
  // The callback reads the atomic through its user data on every call, so raising the flag
  // afterwards changes its answer without rebuilding the parameters.
  EXPECT_FALSE(piece.abort_callback(piece.abort_callback_user_data));
  abort = true;
  EXPECT_TRUE(piece.abort_callback(piece.abort_callback_user_data));

  // Clip parameters use single-candidate greedy decoding and produce one segment with no
  // timestamps; with no abort callback, a clip run has no flag that can stop it.
  const auto clip = clip_params("ja", 2);
  EXPECT_EQ(clip.greedy.best_of, 1);
  EXPECT_TRUE(clip.no_timestamps && clip.single_segment && clip.suppress_blank && clip.no_context);
  EXPECT_FALSE(clip.suppress_nst);
  EXPECT_EQ(clip.abort_callback, nullptr);
  EXPECT_FALSE(clip.print_special || clip.print_progress || clip.print_realtime || clip.print_timestamps);
}

}  // namespace
}  // namespace ardevo
