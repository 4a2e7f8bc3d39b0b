#include "engine_setup/messages.h"

#include "core/messages.h"

namespace ardevo::engine_messages {

std::string text(const Pair& pair) { return bilingual(pair.japanese, pair.english); }

std::string text(const Pair& pair, std::string_view tail) {
  std::string out = text(pair);
  out += tail;
  return out;
}

std::string download_failed(std::string_view name, std::string_view cause) {
  return text(DOWNLOAD_FAILED_OPEN) + std::string(name) + text(DOWNLOAD_FAILED_CLOSE) +
         std::string(cause);
}

std::string download_corrupt(std::string_view name) {
  return text(DOWNLOAD_CORRUPT_OPEN) + std::string(name) + text(DOWNLOAD_CORRUPT_CLOSE);
}

std::string extract_failed(std::string_view archive) {
  return text(EXTRACT_FAILED_OPEN) + std::string(archive) + text(EXTRACT_FAILED_CLOSE);
}

std::string disk_write(const std::error_code& error) {
  return text(DISK_WRITE, os_error_text(error));
}

}  // namespace ardevo::engine_messages
