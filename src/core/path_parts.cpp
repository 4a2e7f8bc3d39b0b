/*
 * Works on paths purely as text: last_component and parent_part first trim trailing "/" and "/."
 * with trim_trailing, then cut at the last "/".
 */
#include "core/path_parts.h"

namespace ardevo {

namespace {

// Drops trailing "/" and "/." so that the last component is a real one.
// "a/b/./" -> "a/b"; "/" and "///" -> "/"; "." stays ".".
std::string_view trim_trailing(std::string_view path) {
  while (!path.empty()) {
    // The size check keeps a lone root, so "//" becomes "/".
    if (path.size() > 1 && path.back() == '/') {
      path.remove_suffix(1);
    } else if (path.size() >= 2 && path.ends_with("/.")) {
      path.remove_suffix(1);
    } else {
      break;
    }
  }
  return path;
}

}  // namespace

std::optional<std::string_view> last_component(std::string_view path) {
  path = trim_trailing(path);
  if (path.empty() || path == "/") return std::nullopt;
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "a/.." and a lone "." give none.
  if (name == ".." || name == ".") return std::nullopt;
  return name;
}

std::optional<std::string_view> extension_of_name(std::string_view name) {
  if (name == "." || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  // "a.tar.gz" gives "gz"; "a." gives an empty extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::optional<std::string> parent_part(std::string_view path) {
  path = trim_trailing(path);
  if (path.empty() || path == "/") return std::nullopt;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // Keeping the slash lets "/a" give "/" rather than "", and "a//b" trims to "a".
  std::string_view parent = trim_trailing(path.substr(0, slash + 1));
  if (parent.empty()) return std::nullopt;
  return std::string(parent);
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder gives the name alone.
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace ardevo
