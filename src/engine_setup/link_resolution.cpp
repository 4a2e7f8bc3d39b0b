#include "engine_setup/link_resolution.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/handles.h"

namespace ardevo {
namespace {

constexpr int kMaxLinkHops = 40;

std::string joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const auto& part : parts) {
    if (!path.empty()) path += '/';
    path += part;
  }
  return path;
}

std::optional<std::string> read_link_at(int folder, const char* name) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t got = ::readlinkat(folder, name, target.data(), target.size());
    if (got < 0) return std::nullopt;
    if (static_cast<std::size_t>(got) < target.size()) {
      target.resize(static_cast<std::size_t>(got));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// Puts the components of `target` in front of `pending`, in order.
void push_front_components(std::deque<std::string>& pending, std::string_view target) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= target.size()) {
    std::size_t end = target.find('/', pos);
    if (end == std::string_view::npos) end = target.size();
    parts.emplace_back(target.substr(pos, end - pos));
    pos = end + 1;
  }
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

// Follows the link `target` found in the folder `folder` (components below
// the root, none of them a link).
bool resolves_inside(int root, std::vector<std::string> folder, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  std::deque<std::string> pending;
  push_front_components(pending, target);
  int hops = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (folder.empty()) return false;
      folder.pop_back();
      continue;
    }
    folder.push_back(std::move(part));
    // Every earlier component is a real folder or missing, so the system
    // looks up exactly this place.
    const std::string place = joined(folder);
    struct stat info{};
    if (::fstatat(root, place.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode)) {
      continue;
    }
    if (++hops > kMaxLinkHops) return false;
    const auto next = read_link_at(root, place.c_str());
    if (!next || next->empty() || next->front() == '/') return false;
    folder.pop_back();
    push_front_components(pending, *next);
  }
  return true;
}

// Checks the links in the open folder `fd`, which is `parts` below the root,
// and in every folder below it.
std::expected<bool, int> check_folder(int root, int fd, std::vector<std::string>& parts) {
  DirHandle dir(::fdopendir(::dup(fd)));
  if (!dir) return std::unexpected(errno);
  std::vector<std::string> folders;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info{};
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
    if (S_ISDIR(info.st_mode)) {
      folders.emplace_back(name);
    } else if (S_ISLNK(info.st_mode)) {
      const auto target = read_link_at(fd, entry->d_name);
      if (!target) return std::unexpected(errno);
      if (!resolves_inside(root, parts, *target)) return false;
    }
  }
  for (const auto& name : folders) {
    UniqueFd child(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child) return std::unexpected(errno);
    parts.push_back(name);
    auto inside = check_folder(root, child.get(), parts);
    parts.pop_back();
    if (!inside || !*inside) return inside;
  }
  return true;
}

}  // namespace

std::expected<bool, int> every_link_stays_inside(int root) {
  std::vector<std::string> parts;
  return check_folder(root, root, parts);
}

}  // namespace ardevo
