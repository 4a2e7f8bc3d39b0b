#include "app/all_commands.h"

#include "app/start_up.h"
#include "ffmpeg/ffmpeg.h"
#include "files/files.h"
#include "files/thumbnails/thumbnails.h"
#include "media/media.h"
#include "media_convert/media_convert.h"
#include "transcript/transcript.h"

namespace ardevo {

// Each subsystem adds its commands here as it is built.
CommandRegistry all_commands() {
  CommandRegistry registry;
  register_shell_commands(registry);
  register_files_commands(registry);
  register_thumbnail_commands(registry, grab_thumbnail_frame);
  register_ffmpeg_commands(registry);
  register_media_convert_commands(registry);
  register_media_commands(registry);
  register_transcript_commands(registry);
  return registry;
}

}  // namespace ardevo
