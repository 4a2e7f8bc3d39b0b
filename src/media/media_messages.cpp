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

}  // namespace ardevo::media_text
