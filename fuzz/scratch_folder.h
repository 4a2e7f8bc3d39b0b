// One scratch folder per fuzz run, removed when the process exits.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace ardevo::fuzzing {

inline const std::filesystem::path& scratch_root(const char* name) {
  static const std::filesystem::path root = [name] {
    std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  static const bool removed_at_exit = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }) == 0;
  (void)removed_at_exit;
  return root;
}

}  // namespace ardevo::fuzzing
