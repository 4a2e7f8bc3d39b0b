// Where the ffmpeg build comes from.
#pragma once

#include <string_view>

#include "ffmpeg/archive_download.h"

namespace ardevo {

// A self-contained x86-64 Linux build of ffmpeg with bin/ffmpeg, bin/ffprobe
// and bin/ffplay under one top-level folder.
inline constexpr std::string_view FFMPEG_ARCHIVE_URL =
    "https://github.com/BtbN/FFmpeg-Builds/releases/download/latest/"
    "ffmpeg-master-latest-linux64-gpl.tar.xz";
// The archive above is rebuilt in place, so no digest is pinned by default.
inline constexpr std::string_view FFMPEG_ARCHIVE_SHA256 = "";

// Environment variables that replace the two values above.
inline constexpr const char* FFMPEG_URL_ENV = "ARDEVO_FFMPEG_URL";
inline constexpr const char* FFMPEG_SHA256_ENV = "ARDEVO_FFMPEG_SHA256";

// The source in force: the constants, or the environment's replacements.
FfmpegSource ffmpeg_source();

}  // namespace ardevo
