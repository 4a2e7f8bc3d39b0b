/*
 * Names and judges files in the thumbnail cache using stat data and SipHash. A source's bucket is
 * the hash of its parent folder's text. Its file key is the hash of its path together with its
 * stamp, so an edited source gets a new name. Cached files are checked by size, and renders go to
 * random partial names.
 */
#include "files/thumbnails/thumbnail_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "core/path_parts.h"
#include "core/siphash.h"
#include "platform/folders.h"

namespace ardevo {
namespace {

// Smaller entries, such as an empty file left by a failed write, count as unusable and are
// rendered again.
constexpr std::uintmax_t kMinimumUsableBytes = 65;

std::string hex16(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

void append_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    // Byte positions 8 and up are written as zero rather than shifted, because shifting a 64-bit
    // value by 64 or more is undefined.
    out += static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
  }
}

}  // namespace

std::expected<FileStamp, int> read_file_stamp(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(errno);
  FileStamp stamp;
  // Times before 1970 leave modified_ms at 0.
  if (info.st_mtim.tv_sec >= 0) {
    stamp.modified_ms = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000 +
                        static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1000000;
  }
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  return stamp;
}

std::string thumbnail_cache_key(std::string_view path_text, const FileStamp& stamp) {
  std::string data(path_text);
  data += '\xFF';
  append_le(data, stamp.modified_ms, 16);
  append_le(data, stamp.size, 8);
  return hex16(siphash13_zero_key(data));
}

std::string thumbnail_bucket_name(std::string_view path_text) {
  auto parent = parent_part(path_text);
  std::string data = parent ? *parent : std::string(path_text);
  data += '\xFF';
  return hex16(siphash13_zero_key(data));
}

bool is_usable_cache_file(const std::filesystem::path& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
         static_cast<std::uintmax_t>(info.st_size) >= kMinimumUsableBytes;
}

std::filesystem::path folder_thumbs_root() { return app_cache_dir() / "folder-thumbs"; }
std::filesystem::path video_thumbs_dir() { return app_cache_dir() / "video-thumbs"; }

std::filesystem::path render_path_beside(const std::filesystem::path& target) {
  // The generator is seeded once per thread, so renders running at the same time share no state.
  thread_local std::mt19937_64 random{std::random_device{}()};
  return target.parent_path() /
         ("." + target.stem().string() + "." + hex16(random()) + ".partial.jpg");
}

}  // namespace ardevo
