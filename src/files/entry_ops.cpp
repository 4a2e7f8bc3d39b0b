#include "files/entry_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "core/handles.h"
#include "core/path_parts.h"
#include "core/siphash.h"
#include "core/utf8_text.h"
#include "files/media_kind.h"
#include "files/messages.h"

namespace ardevo {

namespace msg = files_messages;

namespace {

std::optional<struct stat> stat_following(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

bool exists(const std::string& path) { return stat_following(path).has_value(); }

// Whether an entry holds the name, links not followed: a link whose target is
// missing still takes its name.
bool name_taken(const std::string& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0;
}

bool is_folder(const std::string& path) {
  const auto info = stat_following(path);
  return info && S_ISDIR(info->st_mode);
}

bool is_link(const std::string& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The absolute path with every link followed and no "." or ".." left; none
// when the path cannot be resolved.
std::optional<std::filesystem::path> canonical_path(const std::string& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return resolved;
}

// The path's components, "." and empty ones dropped; a leading "/" kept.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (path.starts_with('/')) parts.push_back("/");
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const std::size_t slash = std::min(path.find('/', pos), path.size());
    const std::string_view part = path.substr(pos, slash - pos);
    if (!part.empty() && part != ".") parts.push_back(part);
    pos = slash + 1;
  }
  return parts;
}

// Whether two paths are one name in one folder: the folders are compared as
// is_same_path compares them, links followed, and the last names as written,
// so a link and the entry it points to are two names.
bool is_same_name(std::string_view a, std::string_view b) {
  if (components(a) == components(b)) return true;
  const auto name_a = last_component(a);
  const auto name_b = last_component(b);
  if (!name_a || !name_b || *name_a != *name_b) return false;
  return is_same_path(parent_part(a).value_or("."), parent_part(b).value_or("."));
}

std::expected<void, int> copy_bytes(int from, int to) {
  while (true) {
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied == 0) return {};
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    return std::unexpected(errno);
  }
  char buffer[1 << 16];
  while (true) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t written = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (written < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno);
      }
      done += written;
    }
  }
}

// Copies one regular file, contents, mode and times, to a target that must
// not exist yet. A copy that fails part of the way is removed.
std::expected<void, int> copy_file(const std::string& source, const std::string& target) {
  UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!from) return std::unexpected(errno);
  struct stat info{};
  if (::fstat(from.get(), &info) != 0) return std::unexpected(errno);
  // A FIFO, socket or device has no contents to copy; reading one could
  // block forever.
  if (!S_ISREG(info.st_mode)) return std::unexpected(EOPNOTSUPP);
  UniqueFd to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777));
  if (!to) return std::unexpected(errno);
  auto fail = [&](int error) -> std::expected<void, int> {
    to.reset();
    ::unlink(target.c_str());
    return std::unexpected(error);
  };
  if (auto copied = copy_bytes(from.get(), to.get()); !copied) return fail(copied.error());
  if (::fchmod(to.get(), info.st_mode & 07777) != 0) return fail(errno);
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  ::futimens(to.get(), times);  // times are a courtesy; the copy stands without them
  if (::close(to.release()) != 0) return fail(errno);
  return {};
}


// Makes a link at `target` holding the same text as the link `source`.
std::expected<void, int> copy_link(const std::string& source, const std::string& target) {
  std::error_code error;
  const auto link_text = std::filesystem::read_symlink(source, error);
  if (!error) std::filesystem::create_symlink(link_text, target, error);
  if (error) return std::unexpected(error.value());
  return {};
}

// Copies a folder's tree. Links inside it are copied as links, so a link to
// a folder elsewhere stays a link instead of becoming a copy of that folder.
std::expected<void, std::string> copy_folder_tree(const std::string& source,
                                                  const std::string& target) {
  std::error_code created;
  std::filesystem::create_directories(target, created);
  if (created) return std::unexpected(msg::text(msg::CANNOT_CREATE_FOLDER, msg::os_error_text(created)));

  DirHandle dir(::opendir(source.c_str()));
  if (!dir) return std::unexpected(msg::text(msg::CANNOT_READ_FOLDER, msg::os_error_text(errno)));
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  dir.reset();

  for (const auto& name : names) {
    const std::string from = join_path(source, name);
    const std::string to = join_path(target, name);
    if (is_link(from)) {
      if (auto copied = copy_link(from, to); !copied) {
        return std::unexpected(msg::text(msg::CANNOT_COPY_FILE, msg::os_error_text(copied.error())));
      }
      continue;
    }
    if (is_folder(from)) {
      if (auto copied = copy_folder_tree(from, to); !copied) return copied;
      continue;
    }
    if (auto copied = copy_file(from, to); !copied) {
      return std::unexpected(msg::text(msg::CANNOT_COPY_FILE, msg::os_error_text(copied.error())));
    }
  }
  return {};
}

// Removes a folder and everything in it; links inside are removed as links.
std::expected<void, std::error_code> remove_folder_tree(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error) return std::unexpected(error);
  return {};
}

// The temporary name a move across devices copies under: in the target's
// folder, fixed for the target's name so a later attempt finds what an
// interrupted one left.
std::string move_temporary_beside(const std::string& target) {
  const std::string leaf =
      ".ardevo-move-" + siphash13_hex(last_component(target).value_or(target)) + ".tmp";
  const auto folder = parent_part(target);
  return folder ? join_path(*folder, leaf) : leaf;
}

// Removes a file, a link or a whole folder; nothing there is not a failure.
std::expected<void, std::error_code> remove_entry(const std::string& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) return {};
  if (S_ISDIR(info.st_mode)) return remove_folder_tree(path);
  if (::unlink(path.c_str()) != 0) return std::unexpected(std::error_code(errno, std::system_category()));
  return {};
}

std::expected<void, int> rename_no_replace(const std::string& source, const std::string& target) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  if (errno != EINVAL) return std::unexpected(errno);
  // A file system without RENAME_NOREPLACE: check just before a plain rename.
  struct stat info{};
  if (::lstat(target.c_str(), &info) == 0) return std::unexpected(EEXIST);
  if (::rename(source.c_str(), target.c_str()) != 0) return std::unexpected(errno);
  return {};
}

}  // namespace

std::expected<std::string, std::string> validate_entry_name(std::string_view name) {
  const std::string_view trimmed = trim_unicode_whitespace(name);
  if (trimmed.empty()) return std::unexpected(msg::text(msg::ENTER_A_NAME));
  if (trimmed == "." || trimmed == "..") return std::unexpected(msg::text(msg::NAME_NOT_USABLE));
  if (trimmed.find_first_of("/\\") != std::string_view::npos) {
    return std::unexpected(msg::text(msg::NAME_HAS_SEPARATOR));
  }
  if (trimmed.find_first_of("<>:\"|?*") != std::string_view::npos) {
    return std::unexpected(msg::text(msg::NAME_HAS_BAD_CHARS));
  }
  return std::string(trimmed);
}

std::string path_to_slash_string(std::string_view path) {
  const std::string text = to_valid_utf8(path);
  std::string key;
  key.reserve(text.size());
  for (char c : text) {
    if (c == '/' && !key.empty() && key.back() == '/') continue;
    key += c;
  }
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

bool is_same_path(std::string_view a, std::string_view b) {
  if (components(a) == components(b)) return true;
  // Canonical paths, not inodes: two hard links of one file are two names.
  const auto canonical_a = canonical_path(std::string(a));
  const auto canonical_b = canonical_path(std::string(b));
  if (!canonical_a || !canonical_b) return path_to_slash_string(a) == path_to_slash_string(b);
  return *canonical_a == *canonical_b;
}

bool is_path_inside(std::string_view candidate, std::string_view folder) {
  const std::string kc = path_to_slash_string(candidate);
  const std::string kf = path_to_slash_string(folder);
  if (kf.empty()) return false;
  if (kc == kf) return true;
  return kc.size() > kf.size() && kc.starts_with(kf) && kc[kf.size()] == '/';
}

std::expected<void, std::string> copy_folder_recursive(const std::string& source,
                                                       const std::string& target) {
  return copy_folder_tree(source, target);
}

std::expected<void, std::string> move_entry_with_fallback(const std::string& source,
                                                          const std::string& target) {
  const auto renamed = rename_no_replace(source, target);
  if (renamed) return {};
  if (renamed.error() != EXDEV) {
    return std::unexpected(msg::text(msg::CANNOT_MOVE, msg::os_error_text(renamed.error())));
  }
  // Across devices the copy is made under a temporary name beside the
  // target and renamed once whole, so an interrupted move never leaves a
  // partial entry under the final name. What an interrupted attempt left
  // there is removed first.
  const std::string temporary = move_temporary_beside(target);
  (void)remove_entry(temporary);
  const auto give_up = [&](const std::string& message) -> std::expected<void, std::string> {
    (void)remove_entry(temporary);
    return std::unexpected(message);
  };

  if (is_link(source)) {
    // The link itself moves, as a rename on one device would move it.
    if (auto copied = copy_link(source, temporary); !copied) {
      return give_up(msg::text(msg::CANNOT_COPY_FILE, msg::os_error_text(copied.error())));
    }
  } else if (is_folder(source)) {
    if (auto copied = copy_folder_recursive(source, temporary); !copied) return give_up(copied.error());
  } else if (auto copied = copy_file(source, temporary); !copied) {
    return give_up(msg::text(msg::CANNOT_COPY_FILE, msg::os_error_text(copied.error())));
  }
  if (auto placed = rename_no_replace(temporary, target); !placed) {
    return give_up(msg::text(msg::CANNOT_COPY_FILE, msg::os_error_text(placed.error())));
  }

  if (!is_link(source) && is_folder(source)) {
    if (auto removed = remove_folder_tree(source); !removed) {
      return std::unexpected(
          msg::text(msg::CANNOT_REMOVE_SOURCE_FOLDER, msg::os_error_text(removed.error())));
    }
    return {};
  }
  if (::unlink(source.c_str()) != 0) {
    return std::unexpected(msg::text(msg::CANNOT_REMOVE_SOURCE_FILE, msg::os_error_text(errno)));
  }
  return {};
}

std::expected<std::string, std::string> create_fs_dir(std::string_view parent, std::string_view name) {
  if (!is_folder(std::string(parent))) return std::unexpected(msg::text(msg::PARENT_FOLDER_NOT_FOUND));
  auto valid = validate_entry_name(name);
  if (!valid) return std::unexpected(valid.error());
  const std::string target = join_path(parent, *valid);
  if (exists(target)) return std::unexpected(msg::text(msg::SAME_NAME_EXISTS));
  if (::mkdir(target.c_str(), 0777) != 0) {
    return std::unexpected(msg::text(msg::CANNOT_CREATE_FOLDER, msg::os_error_text(errno)));
  }
  return to_valid_utf8(target);
}

std::expected<std::string, std::string> rename_fs_entry(std::string_view source_view,
                                                        std::string_view new_name) {
  const std::string source(source_view);
  if (!exists(source)) return std::unexpected(msg::text(msg::ITEM_NOT_FOUND));
  auto valid = validate_entry_name(new_name);
  if (!valid) return std::unexpected(valid.error());
  const auto parent = parent_part(source);
  if (!parent) return std::unexpected(msg::text(msg::NO_PARENT_FOLDER));
  const std::string target = join_path(*parent, *valid);
  // Only the same name is the same item here: another existing name is
  // refused even when it is a hard link of the source or a link to it.
  if (components(source) == components(target)) return to_valid_utf8(source);
  if (name_taken(target)) return std::unexpected(msg::text(msg::SAME_NAME_EXISTS));
  if (auto moved = move_entry_with_fallback(source, target); !moved) {
    return std::unexpected(moved.error());
  }
  return to_valid_utf8(target);
}

std::expected<std::string, std::string> move_fs_entry(std::string_view source_view,
                                                      std::string_view dest_dir_view) {
  const std::string source(source_view);
  const std::string dest_dir(dest_dir_view);
  if (!exists(source)) return std::unexpected(msg::text(msg::SOURCE_NOT_FOUND));
  if (!is_folder(dest_dir)) return std::unexpected(msg::text(msg::DESTINATION_NOT_FOUND));
  const auto name = last_component(source);
  if (!name) return std::unexpected(msg::text(msg::NO_SOURCE_NAME));
  const std::string target = join_path(dest_dir, *name);
  // The entry's own name, not where a link leads: a link in the destination
  // to the source, or the source as a link beside its target, is another item.
  if (is_same_name(source, target)) return std::unexpected(msg::text(msg::ALREADY_IN_LOCATION));
  if (const auto parent = parent_part(source); parent && is_same_path(*parent, dest_dir)) {
    return std::unexpected(msg::text(msg::ALREADY_IN_FOLDER));
  }
  if (is_folder(source) && is_path_inside(dest_dir, source)) {
    return std::unexpected(msg::text(msg::MOVE_INTO_ITSELF));
  }
  if (name_taken(target)) return std::unexpected(msg::text(msg::SAME_NAME_IN_DESTINATION));
  if (auto moved = move_entry_with_fallback(source, target); !moved) {
    return std::unexpected(moved.error());
  }
  return to_valid_utf8(target);
}

std::expected<void, std::string> delete_fs_entry(std::string_view source_view) {
  const std::string source(source_view);
  if (!exists(source)) return std::unexpected(msg::text(msg::ITEM_NOT_FOUND));
  const bool folder = is_folder(source);
  if (is_link(source)) {
    // The link goes; the folder or file it points to stays.
    if (::unlink(source.c_str()) != 0) {
      return std::unexpected(msg::text(folder ? msg::CANNOT_DELETE_FOLDER : msg::CANNOT_DELETE_FILE,
                                       msg::os_error_text(errno)));
    }
    return {};
  }
  if (folder) {
    if (auto removed = remove_folder_tree(source); !removed) {
      return std::unexpected(msg::text(msg::CANNOT_DELETE_FOLDER, msg::os_error_text(removed.error())));
    }
    return {};
  }
  if (::unlink(source.c_str()) != 0) {
    return std::unexpected(msg::text(msg::CANNOT_DELETE_FILE, msg::os_error_text(errno)));
  }
  return {};
}

}  // namespace ardevo
