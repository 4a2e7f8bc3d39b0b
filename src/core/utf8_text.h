// UTF-8 helpers for names and texts that come from the file system or the
// pages. Linux names are bytes; where text is answered, invalid sequences
// become U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ardevo {

struct DecodedChar {
  char32_t code_point;  // U+FFFD for an invalid sequence
  std::size_t length;   // bytes consumed, at least 1
  bool valid;
};

// Decodes the character at the start of a non-empty text. An invalid
// sequence consumes its maximal valid-looking prefix (at least one byte).
DecodedChar decode_utf8_char(std::string_view text);

bool is_valid_utf8(std::string_view text);

// The text with every invalid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);

// The text without leading and trailing Unicode White_Space characters.
std::string_view trim_unicode_whitespace(std::string_view text);

// The text cut to at most `limit` Unicode scalar values (limit >= 2); a longer
// text keeps its first limit - 1 and ends with "…".
std::string truncate_chars(std::string_view text, std::size_t limit);

}  // namespace ardevo
