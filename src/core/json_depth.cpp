/*
 * Bounds nesting with a byte scan before any parsing, then hands the text to nlohmann's parser and
 * turns its exceptions into error text.
 */
#include "core/json_depth.h"

namespace ardevo {

bool json_nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    // A backslash skips the next byte, so an escaped quote does not end the string.
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With limit 2, "[[[" answers true at the third bracket; closers at depth 0 are ignored.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string json_too_deep_reason() {
  return "the JSON value nests deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels";
}

std::expected<nlohmann::json, std::string> parse_outside_json(
    std::string_view text, const nlohmann::json::parser_callback_t& callback) {
  if (json_nests_deeper_than(text)) return std::unexpected(json_too_deep_reason());
  try {
    return nlohmann::json::parse(text, callback);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace ardevo
