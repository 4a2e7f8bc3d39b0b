#include "core/messages.h"

#include <cstring>

#include "core/ui_language.h"

namespace ardevo {

bool UiLanguageOnce::english() {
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

std::string text(const Message& message) { return bilingual(message.japanese, message.english); }

std::string text(const Message& message, std::string_view cause) {
  return with_cause(text(message), cause);
}

std::string with_cause(std::string_view text, std::string_view cause) {
  std::string message(text);
  message += ": ";
  message += cause;
  return message;
}

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r answers a pointer that may or may not be the buffer.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return os_error_text(error.value());
  }
  return error.message();
}

}  // namespace ardevo
