/*
 * Names and tidies the cache of playable copies. A copy's name hashes the source's path, size and
 * modification time, so a changed source gets a new name. Each run writes to its own partial path
 * beside the copy, and prune_playable_cache keeps the new copy plus three others.
 */
#include "media_convert/playable_cache.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "core/siphash.h"
#include "platform/folders.h"

namespace ardevo {
namespace fs = std::filesystem;
namespace {

void append_le(std::string& bytes, std::uint64_t value) {
  // Writes the least significant byte first whatever the host byte order, so the value 1 gives 01
  // followed by seven zero bytes.
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

fs::path playable_cache_dir() { return app_cache_dir() / "playable"; }

std::string playable_cache_key(std::string_view source_path, std::uint64_t size,
                               std::uint64_t modified_ms) {
  std::string bytes(source_path);
  // 0xFF never occurs in UTF-8, so it marks the end of the path unambiguously.
  bytes.push_back('\xFF');
  append_le(bytes, size);
  append_le(bytes, modified_ms);
  append_le(bytes, 0);  // upper half of the 128-bit time
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(siphash13_zero_key(bytes)));
  return hex;
}

std::string playable_file_name(std::string_view key, bool audio_only) {
  return std::string(key) + (audio_only ? ".m4a" : ".mp4");
}

fs::path playable_partial_path(const fs::path& cache_file) {
  static std::atomic<std::uint64_t> next_run{0};
  // The process id separates processes and the atomic counter separates runs within one. Process
  // 1234's first run turns "abc.mp4" into "abc.part-1234-0.mp4".
  const std::string run = std::to_string(::getpid()) + "-" + std::to_string(next_run++);
  fs::path partial = cache_file;
  partial.replace_filename(cache_file.stem().string() + ".part-" + run +
                           cache_file.extension().string());
  return partial;
}

void prune_playable_cache(const fs::path& folder, const fs::path& keep) {
  struct Candidate {
    fs::path path;
    fs::file_time_type modified;
  };
  std::error_code error;
  std::vector<Candidate> candidates;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::directory_entry& entry = *it;
    std::error_code entry_error;
    const auto status = entry.symlink_status(entry_error);
    // symlink_status does not follow links, so links stay whatever they point to.
    if (entry_error || fs::is_directory(status) || fs::is_symlink(status)) continue;
    if (entry.path() == keep) continue;
    const auto modified = entry.last_write_time(entry_error);
    if (entry_error) continue;
    candidates.push_back({entry.path(), modified});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
  for (std::size_t i = KEEP_OTHER_COPIES; i < candidates.size(); ++i) {
    std::error_code ignored;
    fs::remove(candidates[i].path, ignored);
  }
}

}  // namespace ardevo
