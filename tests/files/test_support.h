// Small file helpers for the files room's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace ardevo::testing {

void write_file(const std::filesystem::path& path, std::string_view bytes);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::string read_file(const std::filesystem::path& path);
std::vector<std::uint8_t> bytes_of(std::string_view text);

// Converts text between encodings with iconv, for fixtures.
std::string iconv_convert(std::string_view text, const char* from, const char* to);

}  // namespace ardevo::testing
