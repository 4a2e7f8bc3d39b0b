// One download attempt of the ffmpeg build archive.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/http_get.h"

namespace ardevo {

// Where the build archive comes from: its address, and an optional SHA-256
// pin (lower-case hex) that the downloaded bytes must match.
struct FfmpegSource {
  std::string url;
  std::string sha256;
};

// Streams the body at `url` into `archive` (replacing it), following up to 10
// redirects and reporting "download" progress. Fails with one message.
std::expected<void, std::string> download_ffmpeg_archive(const FfmpegSource& source,
                                                         const std::filesystem::path& archive);

// The URL's last path segment; empty when it has none usable as a file name.
inline std::string archive_name_of(std::string_view url) { return url_file_name(url); }

}  // namespace ardevo
