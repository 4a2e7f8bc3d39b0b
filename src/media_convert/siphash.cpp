/*
 * Computes the SipHash-1-3 value of a byte span under a two-word key. Whole 8-byte words are
 * absorbed in order, and the leftover bytes share one final word with the length. Three finishing
 * rounds then fold the four state words into 64 bits.
 */
#include "media_convert/siphash.h"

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

  // One compression round per word: the "1" of SipHash-1-3.
  void absorb(std::uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  }
};

// Reads eight bytes as a little-endian word whatever the host order: bytes 01 02 ... 08 give
// 0x0807060504030201.
std::uint64_t load_le64(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
  return word;
}

}  // namespace

std::uint64_t siphash13(std::span<const std::uint8_t> data, std::uint64_t key0,
                        std::uint64_t key1) {
  SipState state{key0 ^ 0x736f6d6570736575ULL, key1 ^ 0x646f72616e646f6dULL,
                 key0 ^ 0x6c7967656e657261ULL, key1 ^ 0x7465646279746573ULL};
  const std::size_t whole = data.size() / 8 * 8;
  for (std::size_t offset = 0; offset < whole; offset += 8) state.absorb(load_le64(data.data() + offset));

  // The low byte of the length goes in the top byte and the tail fills from the bottom: 11 bytes
  // absorb one whole word, then 11<<56 with bytes 8, 9 and 10 at shifts 0, 8 and 16.
  std::uint64_t last = static_cast<std::uint64_t>(data.size() & 0xFF) << 56;
  for (std::size_t i = whole; i < data.size(); ++i) {
    last |= static_cast<std::uint64_t>(data[i]) << (8 * (i - whole));
  }
  state.absorb(last);

  // Three finalisation rounds: the "3".
  state.v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

}  // namespace ardevo
