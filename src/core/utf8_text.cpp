/*
 * Decodes UTF-8 one character at a time within the strict well-formed byte ranges, and builds
 * validation, U+FFFD repair, white-space trimming and character-count truncation on that decoder.
 * Each scanning loop advances by the decoder's length, which is at least one byte.
 */
#include "core/utf8_text.h"

#include <unicode/uchar.h>

namespace ardevo {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

DecodedChar decode_utf8_char(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  // The text must not be empty, because the first byte is read without a size check.
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return {lead, 1, true};

  std::size_t needed = 0;
  char32_t value = 0;
  unsigned char low = 0x80;  // allowed range of the second byte
  unsigned char high = 0xBF;
  // C0, C1 and F5 to FF never start a sequence, so overlong two-byte forms and values above
  // U+10FFFF fall to the invalid branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    value = lead & 0x0F;
    // The narrowed second-byte ranges reject overlong forms (E0 80 80 would be U+0000 in three
    // bytes) and, with F4, values past U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {U'\uFFFD', 1, false};
  }

  std::size_t index = 1;
  for (; index <= needed; ++index) {
    // A failure reports only the bytes before the offending one as consumed, so that byte starts
    // the next decode: E2 82 41 gives length 2, and the 41 is then read as "A".
    if (index >= size) return {U'\uFFFD', index, false};
    const unsigned char byte = bytes[index];
    if (index == 1 ? (byte < low || byte > high) : !is_continuation(byte)) {
      return {U'\uFFFD', index, false};
    }
    // For E2 82 AC the value goes 0x02, then 0x82, then 0x20AC.
    value = (value << 6) | (byte & 0x3F);
  }
  return {value, index, true};
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const DecodedChar decoded = decode_utf8_char(text.substr(pos));
    if (!decoded.valid) return false;
    pos += decoded.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const DecodedChar decoded = decode_utf8_char(text.substr(pos));
    if (!decoded.valid) {
      // Each invalid sequence, the whole prefix the decoder consumed, becomes one three-byte
      // U+FFFD.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(pos, decoded.length));
    }
    pos += decoded.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  // The branch follows the value's range: U+00E9 gives C3 A9, and U+20AC gives E2 82 AC.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  // Leading: walk forward over white space.
  std::size_t start = 0;
  while (start < text.size()) {
    const DecodedChar decoded = decode_utf8_char(text.substr(start));
    // An invalid sequence counts as a non-space and stops the trim, so it stays in the result.
    if (!decoded.valid || !u_isUWhiteSpace(static_cast<UChar32>(decoded.code_point))) break;
    start += decoded.length;
  }
  // Trailing: decode forward, remembering where the last non-space ends.
  std::size_t end = start;
  std::size_t pos = start;
  while (pos < text.size()) {
    const DecodedChar decoded = decode_utf8_char(text.substr(pos));
    pos += decoded.length;
    // End moves past each non-space, so white space after the last one is dropped; an all-space
    // text gives an empty view.
    if (!decoded.valid || !u_isUWhiteSpace(static_cast<UChar32>(decoded.code_point))) end = pos;
  }
  return text.substr(start, end - start);
}

std::string truncate_chars(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  std::size_t keep_bytes = 0;  // bytes of the first limit - 1 characters
  for (std::size_t at = 0; at < text.size();) {
    const DecodedChar c = decode_utf8_char(text.substr(at));
    ++count;
    at += c.length;
    // With limit 3, "abcd" records keep_bytes 2 after "b", passes 3 at "d" and answers "ab…",
    // which is three characters; "abc" comes back whole.
    if (count == limit - 1) keep_bytes = at;
    if (count > limit) return std::string(text.substr(0, keep_bytes)) + "…";
  }
  return std::string(text);
}

}  // namespace ardevo
