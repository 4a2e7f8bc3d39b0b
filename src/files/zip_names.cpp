/*
 * Splits an archive entry name into components that stay below the extract folder, then opens
 * those folders one at a time relative to a descriptor. This way neither ".." nor a link can lead
 * outside the folder. Utf8EntryNames sets the thread's locale to UTF-8 while it lives.
 */
#include "files/zip_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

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
  // The <= lets a final component after the last separator be read. A trailing separator only adds
  // an empty part, which is dropped. For example, "a/./b\c/../d" gives [a, b, d], while
  // "a/../../x" has nothing left to pop and is refused.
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

std::expected<UniqueFd, int> open_entry_folders(int root, std::span<const std::string> parts,
                                                unsigned mode) {
  // The root is duplicated so the caller owns the returned descriptor; empty parts answer that
  // duplicate.
  UniqueFd current(::dup(root));
  if (!current) return std::unexpected(errno);
  for (const auto& part : parts) {
    int next = ::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      // EEXIST is allowed for a folder made meanwhile. The reopen with O_NOFOLLOW still refuses a
      // link or a non-folder.
      if (::mkdirat(current.get(), part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
        return std::unexpected(errno);
      }
      next = ::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) return std::unexpected(errno);
    current = UniqueFd(next);
  }
  return current;
}

Utf8EntryNames::Utf8EntryNames()
    : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
  // If C.UTF-8 can't be made, nothing changes and the destructor does nothing.
  if (locale_) previous_ = uselocale(locale_);
}

Utf8EntryNames::~Utf8EntryNames() {
  if (locale_) {
    uselocale(previous_);
    freelocale(locale_);
  }
}

}  // namespace ardevo
