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

// The source in force: the one `ready` names, else the constants above; the
// digest in lower case.
FfmpegSource ffmpeg_source(const FfmpegReady& ready);

}  // namespace ardevo
