// SipHash with a chosen number of compression and finalisation rounds.
#pragma once

#include <cstdint>
#include <string_view>

namespace ardevo {

// The 64-bit SipHash-c-d digest of `data` under the key (k0, k1).
std::uint64_t siphash(std::string_view data, std::uint64_t k0, std::uint64_t k1,
                      int compression_rounds, int finalization_rounds);

// SipHash-1-3 with both key words 0: the digest the thumbnail cache names
// its buckets and files by.
inline std::uint64_t siphash13_zero_key(std::string_view data) {
  return siphash(data, 0, 0, 1, 3);
}

}  // namespace ardevo
