/*
 * Chooses ffmpeg arguments that copy streams the web view can play and re-encode the rest. It then
 * wraps them into the full conversion command, which writes an MP4 partial file and reports
 * progress on standard output.
 */
#include "media_convert/playable_args.h"

namespace ardevo {
namespace {

bool is_one_of(const std::optional<std::string>& codec,
               std::initializer_list<std::string_view> names) {
  if (!codec) return false;
  for (std::string_view name : names) {
    if (*codec == name) return true;
  }
  return false;
}

}  // namespace

PlayableCodecArgs playable_codec_args(const MediaProbe& probe, bool no_video) {
  PlayableCodecArgs result;
  auto& args = result.args;
  if (!no_video) args.insert(args.end(), {"-map", "0:v:0"});
  // The first video stream is required, the first audio stream is optional through the trailing
  // '?', and subtitle and data streams are dropped.
  args.insert(args.end(), {"-map", "0:a:0?", "-sn", "-dn"});
  if (no_video) {
    args.push_back("-vn");
  } else if (is_one_of(probe.video_codec, {"h264", "vp9", "av1"})) {
    args.insert(args.end(), {"-c:v", "copy"});
  } else {
    args.insert(args.end(),
                {"-c:v", "libx264", "-preset", "veryfast", "-crf", "21", "-pix_fmt", "yuv420p"});
    result.encoded = true;
  }
  if (is_one_of(probe.audio_codec, {"aac", "mp3"})) {
    args.insert(args.end(), {"-c:a", "copy"});
  } else {
    args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
  }
  args.insert(args.end(), {"-movflags", "+faststart"});
  return result;
}

std::vector<std::string> playable_conversion_args(const std::string& source,
                                                  const std::vector<std::string>& codec_args,
                                                  const std::string& partial_file) {
  std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-nostats",
                                "-y",           "-i",        source};
  args.insert(args.end(), codec_args.begin(), codec_args.end());
  args.insert(args.end(), {"-progress", "pipe:1", "-f", "mp4", partial_file});
  return args;
}

}  // namespace ardevo
