/*
 * Turns message pairs into the user's text and formats operating-system error numbers, appending
 * them as the cause of a message.
 */
#include "files/messages.h"

#include <cstring>
#include <string>

#include "core/messages.h"

namespace ardevo::files_messages {

std::string text(const MessagePair& pair) { return bilingual(pair.japanese, pair.english); }

std::string text(const MessagePair& pair, std::string_view cause) {
  return with_cause(text(pair), cause);
}

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r answers a pointer that may or may not be the buffer.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  // The number is kept after the system text, so a message shows both the description and the raw
  // error number.
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_text(const std::error_code& error) {
  // Only system and generic codes hold errno values for strerror_r; codes of any other category
  // use their own message.
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return os_error_text(error.value());
  }
  return error.message();
}

}  // namespace ardevo::files_messages
