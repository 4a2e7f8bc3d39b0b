// Small file helpers for the files room's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace ardevo::testing {

void write_file(const std::filesystem::path& path, std::string_view bytes);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::string read_file(const std::filesystem::path& path);
std::vector<std::uint8_t> bytes_of(std::string_view text);
// Runs `work` in a child process that may write files of at most `limit`
// bytes, as on a nearly full disk; whether the child was killed by the
// file-size signal, as a kill in the middle of a write would end it.
bool killed_past_file_size(std::uint64_t limit, const std::function<void()>& work);
// The names directly inside a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// Converts text between encodings with iconv, for fixtures.
std::string iconv_convert(std::string_view text, const char* from, const char* to);

}  // namespace ardevo::testing
