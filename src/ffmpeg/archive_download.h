// One download attempt of the ffmpeg build archive.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "core/shared_states.h"
#include "platform/http_download.h"

namespace ardevo {

// Where the build archive comes from: its address, and an optional SHA-256
// pin (lower-case hex) that the downloaded bytes must match.
using FfmpegSource = DownloadSource;

// Streams the body at `url` into `archive` (replacing it), following up to 10
// redirects and reporting "download" progress. Fails with one message.
std::expected<void, std::string> download_ffmpeg_archive(const FfmpegSource& source,
                                                         const std::filesystem::path& archive);

}  // namespace ardevo
