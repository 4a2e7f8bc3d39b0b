// SipHash-1-3: the keyed 64-bit hash that names the playable copies.
#pragma once

#include <cstdint>
#include <span>

namespace ardevo {

std::uint64_t siphash13(std::span<const std::uint8_t> data, std::uint64_t key0 = 0,
                        std::uint64_t key1 = 0);

}  // namespace ardevo
