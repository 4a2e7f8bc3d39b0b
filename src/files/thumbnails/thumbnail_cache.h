// The on-disk thumbnail cache: where files go, how they are named so that a
// changed source gets a new file, and when a cached file counts.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ardevo {

// What names a source's thumbnail besides its path: the last-write time in
// whole milliseconds since 1970 (0 for earlier times) and the size.
struct FileStamp {
  std::uint64_t modified_ms = 0;
  std::uint64_t size = 0;
};

// Reads the stamp of a path, links followed; fails with the error number.
std::expected<FileStamp, int> read_file_stamp(const std::string& path);

// 16 lower-case hex digits: SipHash-1-3 (zero key) of the path's bytes, 0xFF,
// the time as a 128-bit and the size as a 64-bit little-endian number.
std::string thumbnail_cache_key(std::string_view path_text, const FileStamp& stamp);
// 16 lower-case hex digits naming the bucket folder of a source: the hash of
// its parent folder's text and 0xFF (of the whole path when it has no parent).
std::string thumbnail_bucket_name(std::string_view path_text);

// An existing non-folder entry (links followed) of at least 65 bytes.
bool is_usable_cache_file(const std::filesystem::path& path);

// app_cache_dir() / "folder-thumbs" and app_cache_dir() / "video-thumbs".
std::filesystem::path folder_thumbs_root();
std::filesystem::path video_thumbs_dir();

// A new, unused name beside `target`, ending in ".jpg", to render into
// before the result is renamed over `target`.
std::filesystem::path render_path_beside(const std::filesystem::path& target);

}  // namespace ardevo
