// The asset scope: the files pages may load through the loopback asset
// server. It starts empty and only grows; grants are process-wide and visible
// at once to every window. Any thread may use it.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace ardevo::gtk {

class AssetScope {
 public:
  // Grants one file. Fails with the system's text when it cannot be resolved.
  std::expected<void, std::string> allow_file(const std::filesystem::path& file);
  // Grants the entries directly inside `dir`, not those of its sub-folders.
  std::expected<void, std::string> allow_directory(const std::filesystem::path& dir);

  // The canonical path of `requested` when it names a file inside the scope.
  // Symbolic links are followed first, so a link whose target lies outside the
  // scope is refused; a path with a ".." component is always refused.
  std::optional<std::filesystem::path> resolve(const std::filesystem::path& requested) const;

 private:
  mutable std::mutex lock_;
  std::set<std::filesystem::path> files_;
  std::set<std::filesystem::path> dirs_;
};

}  // namespace ardevo::gtk
