/*
 * Checks that PcmSamples rebuilds floats from raw bytes fed in pieces of any length, keeping the
 * bytes of a split sample across appends and across its storage blocks. take_all hands back every
 * whole sample in order and leaves the buffer empty. A trailing part of a sample is dropped.
 */
#include "transcript/pcm_samples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ardevo {
namespace {

std::vector<std::uint8_t> bytes_of(const std::vector<float>& samples) {
  // Copies the floats' bytes in the machine's own order, which is what append reads back.
  std::vector<std::uint8_t> bytes(samples.size() * sizeof(float));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

TEST(PcmSamples, pieces_of_any_length_across_blocks_give_the_samples_in_order) {
  std::vector<float> expected;
  // 103 samples are not a multiple of the block size 5, so the last block is only partly filled.
  for (int i = 0; i < 103; ++i) expected.push_back(static_cast<float>(i) * 0.25F - 7.0F);
  const std::vector<std::uint8_t> bytes = bytes_of(expected);
  // Piece lengths that split samples at every offset, and blocks of 5
  // samples so that pieces cross block ends.
  for (const std::size_t piece : {1u, 2u, 3u, 4u, 5u, 7u, 13u, 64u, 1000u}) {
    PcmSamples samples(5);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      samples.append(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    }
    EXPECT_EQ(samples.count(), expected.size()) << piece;
    EXPECT_EQ(samples.take_all(), expected) << piece;
    // take_all empties the buffer, so the count drops to zero.
    EXPECT_EQ(samples.count(), 0u);
  }
}

TEST(PcmSamples, a_last_incomplete_sample_is_left_out) {
  PcmSamples samples;
  const std::vector<std::uint8_t> bytes = bytes_of({1.5F, -2.0F});
  samples.append(bytes);
  // Three bytes are less than one float, so the second append adds no sample.
  samples.append(std::span(bytes).first(3));
  EXPECT_EQ(samples.take_all(), (std::vector<float>{1.5F, -2.0F}));
  PcmSamples none;
  none.append(std::span(bytes).first(3));
  EXPECT_EQ(none.count(), 0u);
  EXPECT_TRUE(none.take_all().empty());
}

}  // namespace
}  // namespace ardevo
