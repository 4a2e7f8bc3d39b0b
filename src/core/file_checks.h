// Checks of what a path names, made with one stat each and never failing (an
// unreadable path counts as absent), and the lines of a program's printed text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ardevo {

// Lines split at "\n", one trailing "\r" removed from each. A final line
// without "\n" counts; no empty line follows a final "\n".
std::vector<std::string_view> split_output_lines(std::string_view text);

// True when both paths name the same existing file (same device and inode),
// however they are spelled.
bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `path` has a folder part and nothing exists there.
bool folder_part_missing(const std::filesystem::path& path);

// Whether the path names an existing regular file, links followed. Only
// regular files are read whole: a FIFO or device would block or never end.
bool is_existing_regular_file(const std::filesystem::path& path);
// The version of a file: its size and its modification time to the
// nanosecond, as a quoted entity tag. The asset server tags what it serves
// with it and `allow_video` answers it, so a page can tell a changed file
// from an unchanged one by comparing two texts.
std::string file_version_tag(std::uint64_t size, std::int64_t modified_seconds,
                             std::int64_t modified_nanoseconds);
// The version of the file at `path`, links followed; empty when it cannot be
// read.
std::string file_version(const std::filesystem::path& path);
// Whether the path names an existing folder, links followed.
bool is_existing_folder(const std::filesystem::path& path);
// Whether the path names something that exists and is not a folder.
bool is_existing_non_folder(const std::filesystem::path& path);

}  // namespace ardevo
