/*
 * Keeps granted files and directories as canonical paths and checks requests against them under
 * one mutex. Each path is resolved before the lock is taken, and a request resolved the same way
 * passes when it equals a granted file or its parent equals a granted directory.
 */
#include "shell/gtk/asset_scope.h"

#include <algorithm>
#include <system_error>

namespace ardevo::gtk {
namespace {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> canonical_of(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  // The text names the path, e.g. "/x: No such file or directory".
  if (error) return std::unexpected(path.string() + ": " + error.message());
  return resolved;
}

bool has_parent_step(const fs::path& path) {
  return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

}  // namespace

std::expected<void, std::string> AssetScope::allow_file(const fs::path& file) {
  auto resolved = canonical_of(file);
  if (!resolved) return std::unexpected(resolved.error());
  std::scoped_lock guard(lock_);
  files_.insert(std::move(*resolved));
  return {};
}

std::expected<void, std::string> AssetScope::allow_directory(const fs::path& dir) {
  auto resolved = canonical_of(dir);
  if (!resolved) return std::unexpected(resolved.error());
  std::scoped_lock guard(lock_);
  dirs_.insert(std::move(*resolved));
  return {};
}

std::optional<fs::path> AssetScope::resolve(const fs::path& requested) const {
  // Refused without touching the file system: relative paths and any ".." component.
  if (!requested.is_absolute() || has_parent_step(requested)) return std::nullopt;
  auto resolved = canonical_of(requested);
  if (!resolved) return std::nullopt;
  std::scoped_lock guard(lock_);
  // Only the direct parent is compared, so sub-folders of a granted directory stay outside.
  if (files_.contains(*resolved) || dirs_.contains(resolved->parent_path())) {
    return std::move(*resolved);
  }
  return std::nullopt;
}

}  // namespace ardevo::gtk
