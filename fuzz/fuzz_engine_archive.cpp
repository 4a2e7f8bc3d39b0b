// Unpacks arbitrary bytes as an engine runtime archive, once as ZIP and once
// as .tar.gz: whatever the entries are, nothing may appear outside the
// destination folder (no staging folder left either), and no link inside it
// may lead out of it once the system resolves it through the other links.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <optional>
#include <utility>
#include <vector>

#include "core/handles.h"
#include "engine_setup/archive_extract.h"
#include "engine_setup/deep_tree.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

using ardevo::UniqueFd;
using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> id_of(int fd) {
  struct stat info{};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

// Aborts unless every link below `folder` resolves, by the system itself, to
// nowhere (missing, a loop, a file on the way, a name longer than the system
// takes) or to something in the tree.
// The walk goes through descriptors and the system resolves each link from
// its own folder, so no path length or depth hides a link.
void check_links_stay_inside(const fs::path& folder) {
  UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root) std::abort();
  std::set<FileId> inside{*id_of(root.get())};
  std::vector<FileId> reached;
  const ardevo::TreeWalkHandlers collect{
      .entry = [&](int dir, const std::string& name, unsigned char type) {
        if (type == DT_LNK) {
          UniqueFd resolved(::openat(dir, name.c_str(), O_PATH | O_CLOEXEC));
          if (resolved) {
            reached.push_back(id_of(resolved.get()).value());
          } else if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP && errno != ENAMETOOLONG) {
            std::abort();
          }
          return 0;
        }
        struct stat info{};
        if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) std::abort();
        inside.insert({info.st_dev, info.st_ino});
        return 0;
      },
      .enter = [](const std::string&) {},
      .leave = [](int, const std::string&) { return 0; },
  };
  if (ardevo::walk_tree_at(root.get(), collect) != 0) std::abort();
  for (const auto& id : reached) {
    if (!inside.contains(id)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = ardevo::fuzzing::scratch_root("ardevo-fuzz-engine");
  static const UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const std::atomic<bool> cancel{false};
  for (const char* name : {"runtime.zip", "runtime.tar.gz"}) {
    const fs::path into = root / "into";
    const fs::path archive = root / name;
    std::error_code error;
    if (ardevo::remove_tree_at(root_fd.get(), "into") != 0) std::abort();
    {
      std::ofstream out(archive, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
      if (!out) std::abort();
    }
    (void)ardevo::extract_archive(archive, into, cancel, std::uint64_t{64} << 20);
    fs::remove(archive, error);
    for (const auto& entry : fs::directory_iterator(root)) {
      if (entry.path() != into) std::abort();
    }
    if (fs::exists(into)) check_links_stay_inside(into);
  }
  return 0;
}
