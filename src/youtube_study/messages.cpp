/*
 * Builds four message strings by passing Japanese and English text to bilingual. The two
 * dictionary messages append the cause, unchanged, right after the colon and space.
 */
#include "youtube_study/messages.h"

#include "core/messages.h"

namespace ardevo::youtube_study_messages {

std::string youtube_not_open() {
  return bilingual("YouTube の画面が開いていません", "YouTube isn't open");
}

std::string choose_english_word() {
  return bilingual("英単語を選んでください", "Choose an English word");
}

std::string dictionary_unreachable(std::string_view cause) {
  return bilingual("辞書に接続できません: ", "Couldn't reach the dictionary: ") + std::string(cause);
}

std::string dictionary_unreadable(std::string_view cause) {
  return bilingual("辞書を読めません: ", "Couldn't read the dictionary: ") + std::string(cause);
}

}  // namespace ardevo::youtube_study_messages
