/*
 * Builds the message strings that need code: the archive read error, worded by format; system
 * error text with its numeric code; and the bilingual setup and thumbnail messages, joined with a
 * cause through with_cause.
 */
#include "ffmpeg/ffmpeg_messages.h"

#include "core/messages.h"

namespace ardevo::ffmpeg_messages {

std::string read_archive_failed(bool zip) {
  return zip ? "Failed to read ZIP archive" : "Failed to read TAR archive";
}

std::string system_error_text(const std::error_code& error) {
  // Example: an error with value 2 becomes its message followed by " (os error 2)".
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::string setup_failed(std::string_view cause) {
  return with_cause(bilingual("FFmpeg の準備に失敗しました", "Couldn't set up FFmpeg"), cause);
}

std::string ffmpeg_not_found() { return bilingual("ffmpeg が見つかりません", "ffmpeg not found"); }

std::string setup_task_failed(std::string_view cause) {
  return with_cause(bilingual("FFmpeg 準備タスクに失敗しました", "FFmpeg setup task failed"), cause);
}

std::string grab_start_failed(std::string_view cause) {
  return with_cause(bilingual("サムネイル生成に失敗しました", "Couldn't generate the thumbnail"),
                    cause);
}

std::string grab_failed() {
  return bilingual("サムネイルを作成できませんでした", "Couldn't create the thumbnail");
}

std::string grab_file_empty() {
  return bilingual("サムネイルファイルが空です", "The thumbnail file is empty");
}

}  // namespace ardevo::ffmpeg_messages
