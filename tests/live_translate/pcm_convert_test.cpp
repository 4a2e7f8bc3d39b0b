#include "live_translate/pcm_convert.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include <gtest/gtest.h>

namespace ardevo::live {
namespace {

// Frames per output sample, read back from a ramp whose frame k is worth k:
// the output is the mean of a run of consecutive frames, so the run lengths
// follow from the means.
std::vector<int> run_lengths(std::uint32_t rate, int frames) {
  PcmConverter converter(rate, 1);
  std::vector<float> ramp(frames);
  for (int k = 0; k < frames; ++k) ramp[k] = static_cast<float>(k % 2);  // 0, 1, 0, 1 ...
  std::vector<int> lengths;
  // Feed one frame at a time: an output appears exactly when a run ends.
  int run = 0;
  for (int k = 0; k < frames; ++k) {
    ++run;
    auto out = converter.convert(std::span<const float>(&ramp[k], 1));
    if (!out.empty()) {
      lengths.push_back(run);
      for (std::size_t extra = 1; extra < out.size(); ++extra) lengths.push_back(0);
      run = 0;
    }
  }
  return lengths;
}

TEST(pcm_convert, frames_per_output_sample_follow_the_rate_ratio) {
  struct Case {
    std::uint32_t rate;
    std::vector<int> runs;  // 0: a zero sample stuffed after the previous one
  };
  const std::vector<Case> cases = {
      {48000, {3, 3, 3, 3}},
      {96000, {6, 6, 6}},
      {44100, {3, 3, 3, 3, 2, 3, 3, 3, 2, 3, 3, 3, 2}},
      {22050, {2, 1, 2, 1, 1, 2, 1, 2, 1, 1, 2}},
      {16000, {1, 1, 1, 1}},
      {8000, {1, 0, 1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    int frames = std::accumulate(c.runs.begin(), c.runs.end(), 0);
    EXPECT_EQ(run_lengths(c.rate, frames), c.runs);
  }
}

TEST(pcm_convert, values_are_averaged_clamped_and_truncated) {
  struct Case {
    const char* name;
    std::uint32_t rate;
    std::uint32_t channels;
    std::vector<float> input;
    std::vector<std::int16_t> output;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {"full_scale_stereo", 48000, 2, {1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1}, {32767, -32767}},
      {"beyond_range_is_limited", 16000, 1, {1.5F, -7.0F}, {32767, -32767}},
      {"nan_gives_zero", 16000, 1, {nan, 0.5F}, {0, 16383}},
      {"mean_of_three_frame_means", 48000, 2, {0.3F, 0.1F, 0.0F, 0.0F, 0.1F, 0.1F}, {3276}},
      {"eight_khz_stuffs_zeros", 8000, 1, {0.5F, -0.5F}, {16383, 0, -16383, 0}},
      {"unfinished_frame_is_dropped", 16000, 2, {0.5F, 0.5F, 1.0F}, {16383}},
      {"no_channels_counts_one_per_frame", 16000, 0, {0.25F}, {8191}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PcmConverter converter(c.rate, c.channels);
    EXPECT_EQ(converter.convert(std::span<const float>(c.input)), c.output);
  }
}

TEST(pcm_convert, sixteen_bit_input_is_scaled_by_two_to_the_minus_fifteen) {
  PcmConverter converter(16000, 2);
  std::vector<std::int16_t> input = {16384, 16384, -32768, -32768};
  EXPECT_EQ(converter.convert(std::span<const std::int16_t>(input)), (std::vector<std::int16_t>{16383, -32767}));
}

TEST(pcm_convert, phase_carries_across_buffers_at_44_1_khz) {
  PcmConverter converter(44100, 2);
  std::vector<float> second(44100 * 2, 0.25F);
  std::size_t total = 0;
  std::vector<std::size_t> sizes;
  for (int i = 0; i < 3; ++i) {
    auto out = converter.convert(std::span<const float>(second));
    sizes.push_back(out.size());
    total += out.size();
  }
  // The phase sums in floating point, so the last run may end one frame late.
  EXPECT_NEAR(static_cast<double>(total), 48000.0, 1.0);
  EXPECT_NE(sizes[0], sizes[1]);  // 16000.0 per second on average, not per buffer
}

TEST(pcm_convert, raw_bytes_of_odd_length_drop_the_partial_sample) {
  PcmConverter converter(16000, 1);
  std::vector<std::int16_t> samples = {16384, -16384};
  std::vector<std::byte> bytes(5);
  std::memcpy(bytes.data(), samples.data(), 4);
  EXPECT_EQ(converter.convert_bytes(SampleType::i16, bytes), (std::vector<std::int16_t>{16383, -16383}));
  float value = 0.5F;
  std::vector<std::byte> floats(7);
  std::memcpy(floats.data(), &value, 4);
  EXPECT_EQ(converter.convert_bytes(SampleType::f32, floats), (std::vector<std::int16_t>{16383}));
}

}  // namespace
}  // namespace ardevo::live
