// The folder of playable copies: their content-dependent names, the partial
// file a conversion writes first, and the pruning after a conversion.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ardevo {

// app_cache_dir() / "playable".
std::filesystem::path playable_cache_dir();

// 16 lowercase hex digits of SipHash-1-3 (zero keys) over the path's UTF-8
// bytes and 0xFF, the size (u64 LE) and the modification time in whole
// milliseconds since 1970 (u128 LE).
std::string playable_cache_key(std::string_view source_path, std::uint64_t size,
                               std::uint64_t modified_ms);

// "<key>.m4a" for the audio player, "<key>.mp4" otherwise.
std::string playable_file_name(std::string_view key, bool audio_only);

// A partial-file path beside the copy, unique to this conversion, so that
// two runs for the same source never write into one file:
// "<key>.part-<pid>-<n>.<ext>".
std::filesystem::path playable_partial_path(const std::filesystem::path& cache_file);

inline constexpr std::size_t KEEP_OTHER_COPIES = 3;

// Deletes every file of the folder but `keep` and the three most recently
// modified others; sub-folders and links stay. Failures are ignored.
void prune_playable_cache(const std::filesystem::path& folder, const std::filesystem::path& keep);

}  // namespace ardevo
