/*
 * Sums the sizes of every entry below a folder that is neither a folder nor a link, and answers
 * the total or one message. folder_total_size opens the top folder and hands its descriptor to
 * walk, which opens each subfolder relative to its parent's descriptor and recurses. The caller's
 * `total` is shared by reference across the whole walk; on failure it keeps whatever was added
 * before the failing folder.
 */
#include "files/folder_size.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <limits>
#include <memory>

#include "core/file_checks.h"
#include "core/handles.h"
#include "files/media_kind.h"
#include "files/messages.h"

namespace ardevo {

namespace msg = files_messages;

namespace {


// Clamps instead of wrapping: with total at max-10 and amount 20, room is 10, so total becomes
// max.
void add_saturating(std::uint64_t& total, std::uint64_t amount) {
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - total;
  total = amount > room ? std::numeric_limits<std::uint64_t>::max() : total + amount;
}

std::expected<void, std::string> walk(UniqueFd folder_fd, std::uint64_t& total) {
  DirHandle dir(fdopendir(folder_fd.get()));
  if (!dir) return std::unexpected(msg::text(msg::CANNOT_READ_FOLDER, msg::os_error_text(errno)));
  // Released only after fdopendir succeeds; on failure UniqueFd still closes the descriptor.
  folder_fd.release();  // now owned by the stream
  const int dir_fd = dirfd(dir.get());
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    // Entries whose type is DT_UNKNOWN fall through to fstatat below.
    if (name == "." || name == ".." || entry->d_type == DT_LNK) continue;
    bool is_dir = entry->d_type == DT_DIR;
    std::uint64_t size = 0;
    if (!is_dir) {
      struct stat info{};
      // An entry that vanished since the listing is skipped, not a failure.
      if (fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(info.st_mode)) continue;
      is_dir = S_ISDIR(info.st_mode);  // file systems without entry types
      size = static_cast<std::uint64_t>(info.st_size);
    }
    if (is_dir) {
      // O_NOFOLLOW refuses a subfolder swapped for a link after the listing, so the walk stays
      // inside the tree.
      UniqueFd child(openat(dir_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child) {
        return std::unexpected(msg::text(msg::CANNOT_READ_FOLDER, msg::os_error_text(errno)));
      }
      // Each nesting level keeps one stream open; the first failure below ends the walk.
      if (auto walked = walk(std::move(child), total); !walked) return walked;
      continue;
    }
    add_saturating(total, size);
  }
  return {};
}

}  // namespace

std::expected<void, std::string> folder_total_size(std::string_view folder, std::uint64_t& total) {
  UniqueFd fd(open(std::string(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::unexpected(msg::text(msg::CANNOT_READ_FOLDER, msg::os_error_text(errno)));
  return walk(std::move(fd), total);
}

// Starts from zero, so the answer is this folder's sum alone.
std::expected<std::uint64_t, std::string> get_dir_total_size(std::string_view path) {
  if (!is_existing_folder(path)) return std::unexpected(msg::text(msg::FOLDER_NOT_FOUND));
  std::uint64_t total = 0;
  if (auto summed = folder_total_size(path, total); !summed) return std::unexpected(summed.error());
  return total;
}

}  // namespace ardevo
