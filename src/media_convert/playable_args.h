// The ffmpeg arguments of a playable copy: streams the web view decodes are
// copied, the others re-encoded to H.264 / AAC.
#pragma once

#include <string>
#include <vector>

#include "media_convert/media_probe.h"

namespace ardevo {

struct PlayableCodecArgs {
  std::vector<std::string> args;
  bool encoded = false;  // the video is re-encoded
};

PlayableCodecArgs playable_codec_args(const MediaProbe& probe, bool no_video);

// The whole conversion command after the program: input, the codec
// arguments, progress on standard output, and the partial file as an MP4
// (also for ".m4a" copies, whose default muxer refuses MP3 audio).
std::vector<std::string> playable_conversion_args(const std::string& source,
                                                  const std::vector<std::string>& codec_args,
                                                  const std::string& partial_file);

}  // namespace ardevo
