// SipHash names the cached thumbnails and playable copies; a wrong digest
// would orphan every cached file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/siphash.h"

namespace ardevo {
namespace {

std::string bytes_up_to(int n) {
  std::string data;
  for (int i = 0; i < n; ++i) data += static_cast<char>(i);
  return data;
}

TEST(SipHash, matches_the_reference_vectors_of_siphash_2_4) {
  // The published vectors: key 00 01 .. 0f, messages 00 01 .. n-1.
  const std::uint64_t k0 = 0x0706050403020100ULL;
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  EXPECT_EQ(siphash("", k0, k1, 2, 4), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash(bytes_up_to(15), k0, k1, 2, 4), 0xa129ca6149be45e5ULL);
}

TEST(SipHash, one_three_with_zero_key_matches_independent_values) {
  // Computed by an independent implementation that reproduces the vectors
  // above, and checked against CPython's siphash13 string hash run with a
  // zero hash secret (PYTHONHASHSEED=0).
  struct Case {
    int length;
    std::uint64_t digest;
  };
  const Case cases[] = {
      {0, 0xd1fba762150c532cULL},  {7, 0x2f098ab0c751325aULL},  {8, 0xead411e67ebe2eeaULL},
      {9, 0x75927f9d95124362ULL},  {15, 0xf30eb725bb91c9eaULL}, {16, 0x8972188433a5c5b7ULL},
      {17, 0x4883c49a2c009c1dULL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(siphash13_zero_key(bytes_up_to(c.length)), c.digest) << c.length << " bytes";
  }
}

// Reference values from an independent SipHash-1-3 with zero keys.
TEST(SipHash, one_three_with_zero_key_matches_reference_values) {
  std::string counting(64, '\0');
  for (int i = 0; i < 64; ++i) counting[i] = static_cast<char>(i);
  EXPECT_EQ(siphash13_zero_key("a"), 0x407448d2b89b1813ULL);
  EXPECT_EQ(siphash13_zero_key("abcdefgh"), 0x3f7b849c0b8e35eaULL);
  EXPECT_EQ(siphash13_zero_key("abcdefghijklmno"), 0x1fd27a29b0e9dc7aULL);
  EXPECT_EQ(siphash13_zero_key(counting), 0x75e05fd5bbc870c6ULL);
}

}  // namespace
}  // namespace ardevo
