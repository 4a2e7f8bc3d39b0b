/*
 * Tests the 16 kHz sample arithmetic for splitting audio into pieces: where a piece is cut, the
 * per-frame RMS and speech threshold, the check that a piece has three voiced frames, and the
 * conversion from seconds to samples.
 */
#include "whisper_pieces/frame_energy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ardevo {
namespace {

constexpr std::uint64_t SECOND = 16'000;

// Loud noise (alternating +-0.5) with exact silence in the given second ranges.
std::vector<float> loud_with_quiet(double seconds, std::initializer_list<std::pair<double, double>> quiet) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * SECOND));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 2 == 0) ? 0.5F : -0.5F;
  for (const auto& [from, to] : quiet) {
    for (auto i = static_cast<std::size_t>(from * SECOND); i < static_cast<std::size_t>(to * SECOND); ++i) {
      samples[i] = 0.0F;
    }
  }
  return samples;
}

TEST(PieceCut, cuts_at_the_centre_of_the_first_quietest_window) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    std::uint64_t start;
    std::uint64_t expected_end;
  };
  // Cut points are in samples. 323,200 / 16,000 = 20.2 s, the centre of 20.1–20.3 s, which is the
  // first fully quiet window; with no quiet window the cut falls at 20.1 s. A piece with 30 s or
  // less left ends at the end of the audio, while one more sample forces a cut.
  const std::vector<Case> cases = {
      {"quiet window between 20.1 and 29.4 s", loud_with_quiet(60, {{20.1, 29.4}}), 0, 323'200},
      {"quiet 200 ms at 24 s", loud_with_quiet(60, {{24.0, 24.2}}), 0, 385'600},
      {"quiet window late in a piece that starts at 10 s", loud_with_quiet(60, {{38.0, 38.2}}),
       10 * SECOND, 609'600},
      {"no quiet window: the first window", loud_with_quiet(60, {}), 0, 321'600},
      {"all silence: the first window", std::vector<float>(60 * SECOND, 0.0F), 0, 321'600},
      {"quiet only past 29.5 s is out of reach", loud_with_quiet(60, {{29.6, 35.0}}), 0, 321'600},
      {"shorter than one piece: the rest", loud_with_quiet(25, {{21, 22}}), 0, 25 * SECOND},
      {"exactly 30 s left: the rest", std::vector<float>(40 * SECOND, 0.0F), 10 * SECOND, 40 * SECOND},
      {"30 s and one sample left: cut", std::vector<float>(480'001, 0.0F), 0, 321'600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_piece_end(c.samples, c.start), c.expected_end);
  }
}

TEST(FrameAnalysis, threshold_follows_the_loud_frames_with_a_floor) {
  // 16,000 samples make ten 1,600-sample frames. A constant 0.2 gives RMS 0.2 and a threshold of
  // 0.03, while silence or no samples fall to the 0.003 floor.
  const auto loud = analyse_frames(std::vector<float>(16'000, 0.2F));
  ASSERT_EQ(loud.frame_rms.size(), 10u);
  EXPECT_NEAR(loud.frame_rms[0], 0.2F, 1e-4);
  EXPECT_NEAR(loud.speech_threshold, 0.03F, 1e-5);

  EXPECT_FLOAT_EQ(analyse_frames(std::vector<float>(16'000, 0.0F)).speech_threshold, 0.003F);
  EXPECT_FLOAT_EQ(analyse_frames({}).speech_threshold, 0.003F);

  // The last frame is averaged over its own samples.
  std::vector<float> uneven(1'700, 0.0F);
  // 1,700 samples make one full frame plus a last frame of 100 samples, and that last frame's RMS
  // is taken over those 100 samples alone.
  for (std::size_t i = 1'600; i < uneven.size(); ++i) uneven[i] = 0.4F;
  const auto frames = analyse_frames(uneven);
  ASSERT_EQ(frames.frame_rms.size(), 2u);
  EXPECT_NEAR(frames.frame_rms[1], 0.4F, 1e-5);
}

TEST(FrameAnalysis, a_piece_needs_three_voiced_frames) {
  FrameAnalysis frames;
  frames.frame_rms.assign(20, 0.0F);
  frames.frame_rms[3] = frames.frame_rms[4] = 0.1F;
  // Frames 3 and 4 are only two voiced frames; adding frame 9 below makes three.
  EXPECT_FALSE(piece_has_speech(frames, 0, 20 * 1'600));
  frames.frame_rms[9] = 0.1F;
  EXPECT_TRUE(piece_has_speech(frames, 0, 20 * 1'600));
  // Frames partly inside the piece count.
  EXPECT_TRUE(piece_has_speech(frames, 3 * 1'600 + 1'599, 9 * 1'600 + 1));
  EXPECT_FALSE(piece_has_speech(frames, 4 * 1'600 + 1'599, 9 * 1'600 + 1));
}

TEST(FrameAnalysis, seconds_to_samples_truncates_and_saturates) {
  EXPECT_EQ(seconds_to_samples(1.5), 24'000u);
  // 0.00001 s is 0.16 samples, which truncates to 0. Negative values and NaN also give 0, and huge
  // values saturate at the maximum.
  EXPECT_EQ(seconds_to_samples(0.00001), 0u);
  EXPECT_EQ(seconds_to_samples(-3.0), 0u);
  EXPECT_EQ(seconds_to_samples(std::nan("")), 0u);
  EXPECT_EQ(seconds_to_samples(1e300), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace ardevo
