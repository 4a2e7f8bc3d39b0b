#include "ffmpeg/ffmpeg_messages.h"

namespace ardevo::ffmpeg_messages {

std::string read_archive_failed(bool zip) {
  return zip ? "Failed to read ZIP archive" : "Failed to read TAR archive";
}

}  // namespace ardevo::ffmpeg_messages
