/*
 * Lexical POSIX path handling that never touches the file system. normalize_path splits on '/' and
 * folds '.' and '..'. join_paths, resolve_paths and parent_path_of build on it. base_name_of and
 * extension_of read the last part directly.
 */
#include "shell/gtk/path_operations.h"

namespace ardevo::gtk {

std::string normalize_path(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // Using <= lets the loop run once past a trailing slash or on an empty path. That final pass
  // yields an empty part, which is skipped, and end + 1 then ends the loop.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A '..' cancels the last kept name. At the root of an absolute path it is dropped, so
      // "/../a" gives "/a". A relative path keeps leading '..'s, as in "../../a".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string normal = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) normal += '/';
    normal += kept[i];
  }
  // A relative path that folds away entirely, such as "a/..", gives ".".
  return normal.empty() ? "." : normal;
}

std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

std::string resolve_paths(const std::vector<std::string>& parts,
                          std::string_view working_directory) {
  std::string resolved;
  // Parts are taken from the right: "a", "/b", "c" builds "c", then "/b/c", and stops at the
  // absolute part. The working directory is prepended only when no part is absolute.
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (part->empty()) continue;
    resolved = resolved.empty() ? *part : *part + "/" + resolved;
    if (part->starts_with('/')) return normalize_path(resolved);
  }
  return normalize_path(std::string(working_directory) + "/" + resolved);
}

std::string parent_path_of(std::string_view path) {
  const std::string normal = normalize_path(path);
  if (normal == "/") return "/";
  const auto slash = normal.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return normal.substr(0, slash);
}

std::string base_name_of(std::string_view path, std::string_view suffix) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
    name.remove_suffix(suffix.size());
  }
  return std::string(name);
}

std::string extension_of(std::string_view path) {
  const std::string name = base_name_of(path);
  const auto dot = name.rfind('.');
  // The last dot wins, so "a.tar.gz" gives ".gz"; ".." and "." have none.
  if (dot == std::string::npos || dot == 0 || name == "..") return {};
  return name.substr(dot);
}

}  // namespace ardevo::gtk
