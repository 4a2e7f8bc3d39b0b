/*
 * Builds each failure message from Japanese and English text through bilingual, adding a cause
 * with with_cause where one is passed.
 */
#include "media_convert/playable_messages.h"

#include "core/messages.h"

namespace ardevo::playable_text {

std::string file_not_found() { return bilingual("ファイルが見つかりません", "File not found"); }

std::string ffmpeg_start_failed(std::string_view cause) {
  return with_cause(bilingual("FFmpeg を起動できません", "Couldn't start FFmpeg"), cause);
}

std::string no_playable_streams() {
  return bilingual("このファイルには再生できる映像や音声が見つかりません",
                   "No playable video or audio was found in this file");
}

std::string conversion_cancelled() {
  return bilingual("変換を中止しました", "Conversion was cancelled");
}

std::string conversion_failed() {
  return bilingual("再生できる形式に変換できませんでした", "Couldn't convert to a playable format");
}

// Appends the given last error line as the cause of the general conversion failure.
std::string conversion_failed(std::string_view last_error_line) {
  return with_cause(conversion_failed(), last_error_line);
}

}  // namespace ardevo::playable_text
