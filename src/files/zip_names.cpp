#include "files/zip_names.h"

namespace ardevo {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_drive_prefix(std::string_view name) {
  const char first = name.empty() ? '\0' : name[0];
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  return letter && name.size() >= 2 && name[1] == ':';
}

}  // namespace

std::optional<std::vector<std::string>> safe_entry_components(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  if (name.empty() || is_separator(name.front()) || has_drive_prefix(name)) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= name.size()) {
    std::size_t end = pos;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::string_view part = name.substr(pos, end - pos);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    pos = end + 1;
  }
  return parts;
}

bool is_folder_entry_name(std::string_view name) {
  return !name.empty() && is_separator(name.back());
}

}  // namespace ardevo
