// Where the ffmpeg build comes from.
#pragma once

#include <string_view>

#include "ffmpeg/archive_download.h"
#include "platform/sha256.h"

namespace ardevo {

// A self-contained x86-64 Linux build of ffmpeg (bin/ffmpeg, optional
// bin/ffprobe and bin/ffplay under one top-level folder) and the SHA-256 it
// must match. Downloaded code is run only when it matches its pin, and no
// fixed Linux build is pinned yet: the download is not configured, and the
// system's ffmpeg (the Debian package the set-up installs) is used.
inline constexpr std::string_view FFMPEG_ARCHIVE_URL = "";
inline constexpr std::string_view FFMPEG_ARCHIVE_SHA256 = "";
static_assert(FFMPEG_ARCHIVE_URL.empty() || is_sha256_hex(FFMPEG_ARCHIVE_SHA256),
              "an ffmpeg download address needs its SHA-256 pin");

// The source in force: the one `ready` names, else the constants above; the
// digest in lower case.
FfmpegSource ffmpeg_source(const FfmpegReady& ready);

}  // namespace ardevo
