// Unpacking a downloaded ffmpeg build archive (tar in any compression, or ZIP).
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace ardevo {

// Takes "<top>/bin/ffmpeg" (required) and "<top>/bin/ffprobe" and
// "<top>/bin/ffplay" (when present) from an archive whose entries all lie in
// one top-level folder, and puts them, executable, directly into
// `runtime_dir`, replacing files of the same name. Entry names are only
// compared, never used as output paths. Works in the sub-folder
// "ffmpeg_release_temp" and removes it and the archive afterwards.
std::expected<void, std::string> unpack_ffmpeg_build(const std::filesystem::path& archive,
                                                     const std::filesystem::path& runtime_dir);

}  // namespace ardevo
