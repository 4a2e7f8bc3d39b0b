/*
 * Computes SipHash-c-d over the data as little-endian 64-bit words. The key is mixed with four
 * fixed constants into the state. Each whole word, then a final word tagged with the length, is
 * absorbed with c rounds. Then 0xFF is xored into v2, d more rounds run, and the four state words
 * fold into one.
 */
#include "core/siphash.h"

#include <bit>

namespace ardevo {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void absorb(std::uint64_t word, int rounds) {
    v3 ^= word;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= word;
  }
};

std::uint64_t load_le64(const unsigned char* bytes) {
  std::uint64_t word = 0;
  // Building from byte 7 down puts byte 0 in the lowest bits whatever the host byte order.
  for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
  return word;
}

}  // namespace

std::uint64_t siphash(std::string_view data, std::uint64_t k0, std::uint64_t k1,
                      int compression_rounds, int finalization_rounds) {
  SipState state{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
                 k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  // With 11 bytes, whole is 8: one word is absorbed here and three bytes go into the last word.
  const std::size_t whole = data.size() - data.size() % 8;
  for (std::size_t i = 0; i < whole; i += 8) state.absorb(load_le64(bytes + i), compression_rounds);

  // The last word: the remaining bytes, with the length's low byte on top.
  std::uint64_t last = static_cast<std::uint64_t>(data.size() & 0xFF) << 56;
  for (std::size_t i = whole; i < data.size(); ++i) {
    // For 11 bytes, byte 8 fills bits 0-7 and byte 10 fills bits 16-23. The top byte holds 11;
    // only the length modulo 256 counts.
    last |= static_cast<std::uint64_t>(bytes[i]) << (8 * (i - whole));
  }
  state.absorb(last, compression_rounds);

  state.v2 ^= 0xFF;
  for (int i = 0; i < finalization_rounds; ++i) state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

}  // namespace ardevo
