/*
 * Walks a folder tree depth first through descriptors, holding one for the current folder,
 * stepping down by name and back up through "..", and removes trees with that same walk. A stack
 * of Level records keeps each folder's identity and its pending sub-folders, and the identity
 * checks every step back up.
 */
#include "engine_setup/deep_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "core/handles.h"

namespace ardevo {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder on the way down: who it is, so the way back up can be checked,
// and the sub-folders still to visit.
struct Level {
  std::string name;
  // Device and inode of this folder, filled by list_level and compared when the walk climbs back
  // to it through "..".
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::string> folders;
  // Index of the next entry in folders to enter.
  std::size_t next = 0;
};

// Lists the open folder `fd` whole, then hands each entry to the handler and
// keeps the sub-folders in `level`.
int list_level(int fd, Level& level, const TreeWalkHandlers& handlers) {
  struct stat self{};
  if (::fstat(fd, &self) != 0) return errno;
  level.device = self.st_dev;
  level.inode = self.st_ino;
  // A stream of its own, so reading does not move another descriptor's place.
  DirHandle dir(::fdopendir(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  if (!dir) return errno;
  std::vector<std::pair<std::string, unsigned char>> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    // Where the listing leaves the type unknown, fstatat without following links resolves it, so a
    // link reports DT_LNK and never its target's type.
    if (type == DT_UNKNOWN) {
      struct stat info{};
      if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
      type = static_cast<unsigned char>(IFTODT(info.st_mode));
    }
    entries.emplace_back(name, type);
  }
  // The stream is closed before any handler runs, so handlers that unlink entries cannot disturb
  // the listing, and its descriptor is not held further down.
  dir.reset();
  for (const auto& [name, type] : entries) {
    if (int error = handlers.entry(fd, name, type)) return error;
    if (type == DT_DIR) level.folders.push_back(name);
  }
  return 0;
}

}  // namespace

int walk_tree_at(int root, const TreeWalkHandlers& handlers) {
  // A descriptor of its own, so replacing current never closes the caller's root.
  UniqueFd current(::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current) return errno;
  std::vector<Level> levels(1);
  if (int error = list_level(current.get(), levels.back(), handlers)) return error;
  while (!levels.empty()) {
    Level& top = levels.back();
    if (top.next < top.folders.size()) {
      std::string name = top.folders[top.next++];
      // O_NOFOLLOW makes a sub-folder that was replaced by a link fail with ELOOP instead of being
      // entered.
      UniqueFd child(::openat(current.get(), name.c_str(), kFolderFlags));
      if (!child) return errno;
      current = std::move(child);
      handlers.enter(name);
      Level level;
      level.name = std::move(name);
      if (int error = list_level(current.get(), level, handlers)) return error;
      levels.push_back(std::move(level));
      continue;
    }
    const std::string name = std::move(top.name);
    levels.pop_back();
    // The root level has no parent to climb to and gets no leave call.
    if (levels.empty()) break;
    // Back up through "..", checked against the folder that was left.
    UniqueFd parent(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return errno;
    struct stat info{};
    if (::fstat(parent.get(), &info) != 0) return errno;
    // ".." must be the folder this one was entered from; a folder moved elsewhere during the walk
    // gives ESTALE.
    if (info.st_dev != levels.back().device || info.st_ino != levels.back().inode) return ESTALE;
    current = std::move(parent);
    if (int error = handlers.leave(current.get(), name)) return error;
  }
  return 0;
}

int remove_tree_at(int parent, const std::string& name) {
  UniqueFd top(::openat(parent, name.c_str(), kFolderFlags));
  if (!top) {
    if (errno == ENOENT) return 0;
    // ENOTDIR or ELOOP from the no-follow open means the name is a file or a link, and the name
    // itself is unlinked, never followed.
    if (errno != ENOTDIR && errno != ELOOP) return errno;
    return ::unlinkat(parent, name.c_str(), 0) == 0 ? 0 : errno;
  }
  const TreeWalkHandlers removal{
      .entry = [](int folder, const std::string& entry, unsigned char type) {
        // Sub-folders are skipped here because leave removes each one once its contents are gone;
        // an entry already gone counts as removed.
        if (type == DT_DIR) return 0;
        return ::unlinkat(folder, entry.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
      },
      .enter = [](const std::string&) {},
      .leave = [](int folder, const std::string& entry) {
        return ::unlinkat(folder, entry.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
      },
  };
  if (int error = walk_tree_at(top.get(), removal)) return error;
  top.reset();
  return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace ardevo
