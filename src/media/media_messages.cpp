#include "media/media_messages.h"

#include "core/messages.h"

namespace ardevo::media_text {

// English in both languages: the page compares this text with its own limit's.
std::string waveform_file_too_large() { return "waveform file too large"; }

std::string upload_rejected(std::string_view status, std::string_view body) {
  std::string text = bilingual("Litterbox アップロードに失敗しました", "Litterbox upload failed");
  text += " (";
  text += status;
  text += "): ";
  text += body;
  return text;
}

std::string tool_time_limit(std::string_view tool, int minutes) {
  const std::string count = std::to_string(minutes);
  if (ui_is_english()) {
    return std::string(tool) + " did not finish within " + count + " minutes and was stopped";
  }
  return std::string(tool) + " が " + count + " 分以内に終わらなかったため停止しました";
}

}  // namespace ardevo::media_text
