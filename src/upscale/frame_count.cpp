/*
 * Counts the .jpg entries of a folder in one readdir pass. FrameCounter caches that count so that
 * a large folder is listed again at most once per interval.
 */
#include "upscale/frame_count.h"

#include <dirent.h>

#include <cstring>
#include <memory>

namespace ardevo {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

bool is_jpg_name(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot || dot == name || std::strlen(dot + 1) != 3) return false;
  return strcasecmp(dot + 1, "jpg") == 0;
}

}  // namespace

std::uint64_t count_jpg_frames(const std::filesystem::path& folder) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return 0;
  std::uint64_t count = 0;
  while (const dirent* entry = readdir(dir.get())) {
    if (is_jpg_name(entry->d_name)) ++count;
  }
  return count;
}

std::uint64_t FrameCounter::count(Clock::time_point now) {
  // Example: last_ is 1500 and the last listing was 0.4 s ago, so the cached 1500 is returned.
  // Below 1000 frames, and on the first call, every call lists.
  if (listings_ > 0 && last_ >= LISTING_LIMIT && now - listed_at_ < RELIST_INTERVAL) return last_;
  last_ = count_jpg_frames(folder_);
  listed_at_ = now;
  ++listings_;
  return last_;
}

}  // namespace ardevo
