// Builds ZIP archives byte by byte (stored entries), so that tests control
// names, flags and encryption exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ardevo::testing {

struct ZipFixtureEntry {
  std::string name;  // raw bytes as stored
  std::string data;
  bool utf8_flag = false;
  bool encrypted = false;
};

std::string build_stored_zip(const std::vector<ZipFixtureEntry>& entries);

// The CRC-32 that ZIP entries and PNG chunks carry.
std::uint32_t crc32_of(const std::string& data);

}  // namespace ardevo::testing
