/*
 * Answers questions about paths with stat, or with std::filesystem calls given an error_code, so
 * any failure reads as false or empty instead of throwing; it also splits a program's printed text
 * into lines.
 */
#include "core/file_checks.h"

#include <sys/stat.h>

namespace ardevo {

// The views point into `text`, so the caller's buffer must outlive them. "a\r\nb" gives "a" and
// "b"; for "a\n" the prefix removal empties `text`, so the loop ends with no empty line after it.
std::vector<std::string_view> split_output_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat first {};
  struct stat second {};
  // If either stat fails, the answer is false, so a missing path never matches anything.
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool folder_part_missing(const std::filesystem::path& path) {
  const auto folder = path.parent_path();
  // A bare name has no folder part and counts as not missing.
  if (folder.empty()) return false;
  std::error_code error;
  return !std::filesystem::exists(folder, error);
}

bool is_existing_regular_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

std::string file_version_tag(std::uint64_t size, std::int64_t modified_seconds,
                             std::int64_t modified_nanoseconds) {
  // Size 10 changed at 5 s and 7 ns gives the text "10-5.7" with its quotes.
  return "\"" + std::to_string(size) + "-" + std::to_string(modified_seconds) + "." +
         std::to_string(modified_nanoseconds) + "\"";
}

std::string file_version(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return file_version_tag(static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec,
                          info.st_mtim.tv_nsec);
}

bool is_existing_folder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

bool is_existing_non_folder(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // A status error, such as a denied search permission, counts as absent.
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace ardevo
