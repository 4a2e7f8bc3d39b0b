/*
 * Builds the setup's user-facing texts by taking one side of a Japanese/English pair through
 * bilingual() and joining it with names, causes and error texts. The two-part messages put a name
 * between an opening pair and a closing pair, and those pairs carry their own brackets and
 * separators. Paths are shortened by counting characters rather than bytes before they go into a
 * message.
 */
#include "engine_setup/messages.h"

#include <vector>

#include "core/messages.h"
#include "core/utf8_text.h"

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
  // The English closing pair is empty, so the English text reads "Couldn't extract <archive>" with
  // no bracket to close.
  return text(EXTRACT_FAILED_OPEN) + std::string(archive) + text(EXTRACT_FAILED_CLOSE);
}

std::string disk_write(const std::error_code& error) {
  return text(DISK_WRITE, os_error_text(error));
}

std::string shortened_path(const std::filesystem::path& path) {
  constexpr std::size_t kLimit = 120;
  constexpr std::size_t kHead = 40;
  // kTail is 120 - 40 - 1 = 79, so a shortened path is 40 characters, the ellipsis and 79
  // characters: exactly the 120-character limit.
  constexpr std::size_t kTail = kLimit - kHead - 1;
  const std::string whole = to_valid_utf8(path.string());
  std::vector<std::size_t> starts;  // where each character begins
  const std::string_view view = whole;
  // Stepping by each decoded character's length records the byte offset where each character
  // begins, so a multibyte character is never cut in half.
  for (std::size_t at = 0; at < view.size(); at += decode_utf8_char(view.substr(at)).length) {
    starts.push_back(at);
  }
  if (starts.size() <= kLimit) return whole;
  // For a 200-character path, this keeps characters 0 to 39, then "…", then the bytes from
  // starts[121] on, which are the last 79 characters.
  return whole.substr(0, starts[kHead]) + "…" + whole.substr(starts[starts.size() - kTail]);
}

std::string step_failed_on(std::string_view step, const std::filesystem::path& path,
                           std::string_view reason) {
  std::string out(step);
  // The English pair starts with its own space and the Japanese one with none, so the step text is
  // joined directly in front of it.
  out += text(STEP_FAILED_ON);
  out += shortened_path(path);
  out += ": ";
  out += reason;
  return out;
}

}  // namespace ardevo::engine_messages
