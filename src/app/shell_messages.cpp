/*
 * Builds the user-facing strings of the shell's commands, each a Japanese and English pair joined
 * by bilingual. The two failure messages that take a cause append it through with_cause, and every
 * call builds a fresh string.
 */
#include "app/shell_messages.h"

#include "core/messages.h"

namespace ardevo::shell_messages {

std::string unsupported_format() {
  return bilingual("この形式は開けません。動画・音声・画像ファイルを指定してください。",
                   "This format can't be opened. Choose a video, audio, or image file.");
}

std::string new_window_failed(std::string_view cause) {
  return with_cause(bilingual("別窓を開けませんでした", "Couldn't open a new window"), cause);
}

std::string invalid_url() { return bilingual("不正な URL です", "Invalid URL"); }

std::string browser_open_failed(std::string_view cause) {
  return with_cause(bilingual("ブラウザを開けませんでした", "Couldn't open the browser"), cause);
}

std::string file_not_found() { return bilingual("ファイルが見つかりません", "File not found"); }

}  // namespace ardevo::shell_messages
