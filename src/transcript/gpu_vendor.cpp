/*
 * Decides from a list of display adapter names, one per line, whether any line names a discrete
 * GPU. names_offer_gpu splits the text into lines and passes each to line_offers_gpu.
 * line_offers_gpu trims and lowercases the line, accepts any mention of nvidia, and, for lines
 * mentioning radeon or amd, looks for an rx model word, a Radeon Pro or FirePro series, or an r9,
 * r7 or hd word.
 */
#include "transcript/gpu_vendor.h"

#include <string>
#include <vector>

#include "core/ascii.h"
#include "core/utf8_text.h"

namespace ardevo {
namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Maximal runs of ASCII letters and digits; everything else separates.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && !is_word_char(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && is_word_char(line[at])) ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// "rx" alone, or "rx" followed by digits only.
bool is_rx_word(std::string_view word) {
  // A glued word such as "rx6600" passes, and so does "rx" when it is split from "6600" by a
  // space. A word like "rxt" fails because a non-digit follows the prefix.
  if (!word.starts_with("rx")) return false;
  for (const char c : word.substr(2)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The radeon or amd gate comes before the word checks, so the hd word in "intel hd graphics" is
// never reached. A line like "AMD Radeon(TM) Graphics" passes the gate, yields the words amd,
// radeon, tm and graphics, matches none of them and answers false.
bool line_offers_gpu(std::string_view raw) {
  const std::string line = lower_ascii(trim_unicode_whitespace(raw));
  if (line.find("nvidia") != std::string::npos) return true;
  if (line.find("radeon") == std::string::npos && line.find("amd") == std::string::npos) return false;
  const std::vector<std::string_view> words = words_of(line);
  for (const std::string_view word : words) {
    if (is_rx_word(word)) return true;
  }
  if (line.find("radeon pro") != std::string::npos || line.find("firepro") != std::string::npos) return true;
  for (const std::string_view word : words) {
    if (word == "r9" || word == "r7" || word == "hd") return true;
  }
  return false;
}

}  // namespace

bool names_offer_gpu(std::string_view names) {
  while (!names.empty()) {
    const std::size_t end = names.find('\n');
    std::string_view line = names.substr(0, end);
    // Dropping the carriage return makes "\r\n" input match the same as "\n".
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line_offers_gpu(line)) return true;
    // Ends on a last line with no trailing newline. Without this check, remove_prefix(npos + 1)
    // would wrap to zero and the loop would never end.
    if (end == std::string_view::npos) break;
    names.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace ardevo
