/*
 * Decides the message language lazily and picks or joins texts by it.
 */
#include "core/messages.h"

#include "core/ui_language.h"

namespace ardevo {

bool UiLanguageOnce::english() {
  // If the source throws, call_once leaves the flag unset and passes the exception on, so the next
  // caller reads the source again.
  std::call_once(once_, [this] {
    const auto names = source_();
    english_ = english_for_languages(names);
  });
  return english_;
}

bool ui_is_english() {
  static UiLanguageOnce decision(preferred_ui_languages);
  return decision.english();
}

std::string bilingual(std::string_view japanese, std::string_view english) {
  return std::string(ui_is_english() ? english : japanese);
}

std::string with_cause(std::string_view text, std::string_view cause) {
  std::string message(text);
  message += ": ";
  message += cause;
  return message;
}

}  // namespace ardevo
