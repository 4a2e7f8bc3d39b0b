/*
 * Detects and converts the encodings text files are kept in. Byte marks are checked first, then
 * UTF-8 validity, then a CP932 decode through iconv, and decode_text_bytes follows the same order
 * as detect_text_encoding. CP932 work goes through iconv handles that close when they leave scope,
 * with convert looping over a fixed buffer and a callback that handles refused bytes. Exact CP932
 * encoding round-trips its result through decode_cp932.
 */
#include "files/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

#include "core/utf8_text.h"
#include "files/files.h"

namespace ardevo {

namespace {

// Inputs of 2^31 bytes or more are refused by both CP932 functions before a converter is opened.
constexpr std::uint64_t CONVERTER_LIMIT = std::uint64_t{1} << 31;

// True only when the span begins with every byte of `mark`; a span shorter than the mark, an empty
// one included, matches nothing.
bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> mark) {
  if (bytes.size() < mark.size()) return false;
  std::size_t i = 0;
  for (std::uint8_t b : mark) {
    if (bytes[i++] != b) return false;
  }
  return true;
}

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// iconv_open reports failure as (iconv_t)-1, not null; it is turned into an empty handle so
// callers test with !cd.
IconvHandle open_converter(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return IconvHandle(cd);
}

// Converts as far as possible. On a byte sequence the converter refuses,
// `on_invalid` decides: answer false to stop, true after it has skipped
// input (it gets the remaining input and the output so far).
template <typename OnInvalid>
bool convert(iconv_t cd, std::string_view input, std::string& out, OnInvalid on_invalid) {
  char* in_ptr = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  // Each iconv call fills this 16 KiB buffer, which is appended to `out`; on E2BIG the loop just
  // calls again with the buffer emptied.
  char buffer[16384];
  while (in_left > 0) {
    char* out_ptr = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    // errno is saved before append, which could change it.
    const int error = errno;
    out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
    if (result != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) continue;
    // EILSEQ and EINVAL (an unfinished sequence at the end) reach the callback; one that answers
    // true must advance in_ptr and in_left, or the same bytes are retried.
    if (!on_invalid(error, in_ptr, in_left, out)) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
  }
  return true;
}

}  // namespace

std::string detect_text_encoding(std::span<const std::uint8_t> bytes) {
  // Marks come before the UTF-8 check: the UTF-8 mark is itself valid UTF-8, so in the other order
  // a marked file would be named "utf-8".
  if (starts_with(bytes, {0xEF, 0xBB, 0xBF})) return "utf-8-bom";
  if (starts_with(bytes, {0xFF, 0xFE})) return "utf-16le";
  if (starts_with(bytes, {0xFE, 0xFF})) return "utf-16be";
  if (is_valid_utf8(as_chars(bytes))) return "utf-8";
  if (decode_cp932(bytes)) return "cp932";
  // Reached when CP932 gives nothing, e.g. for input of 2^31 bytes or more or when no converter
  // opens.
  return "utf-8";
}

std::optional<std::string> decode_cp932(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() >= CONVERTER_LIMIT) return std::nullopt;
  IconvHandle cd = open_converter("UTF-8", "CP932");
  if (!cd) return std::nullopt;
  std::string out;
  // A rough guess: a two-byte CP932 character becomes three UTF-8 bytes.
  out.reserve(bytes.size() * 3 / 2);
  convert(static_cast<iconv_t>(cd.get()), as_chars(bytes), out,
          [](int, char*& in_ptr, std::size_t& in_left, std::string& text) {
            // A byte (or an unfinished pair at the end) without a mapping.
            text += "\xEF\xBF\xBD";
            // One byte is skipped per refusal; a lone lead byte 0x81 at the end gives one U+FFFD
            // and leaves in_left at zero, ending the loop.
            ++in_ptr;
            --in_left;
            return true;
          });
  return out;
}

std::expected<std::string, Cp932EncodeError> encode_cp932_exact(std::string_view text) {
  // Handled first because decode_cp932 answers nothing for empty bytes, so the round-trip check
  // below would fail an empty text.
  if (text.empty()) return std::string{};
  if (text.size() >= CONVERTER_LIMIT) return std::unexpected(Cp932EncodeError::too_large);
  IconvHandle cd = open_converter("CP932", "UTF-8");
  if (!cd) return std::unexpected(Cp932EncodeError::unmappable);
  std::string out;
  out.reserve(text.size());
  const bool complete = convert(static_cast<iconv_t>(cd.get()), text, out,
                                [](int, char*&, std::size_t&, std::string&) { return false; });
  if (!complete) return std::unexpected(Cp932EncodeError::unmappable);
  // iconv also takes characters that it only approximates (U+301C to the
  // full-width tilde's code, for example); exact means the bytes decode back
  // to the same text.
  const auto back = decode_cp932({reinterpret_cast<const std::uint8_t*>(out.data()), out.size()});
  // Fails too when the decode gives nothing.
  if (!back || *back != text) return std::unexpected(Cp932EncodeError::unmappable);
  return out;
}

std::string decode_utf16_bytes(std::span<const std::uint8_t> bytes, bool little_endian) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  // An odd trailing byte is not part of any unit. Worked pair (LE bytes 3D D8 00 DE): unit 0xD83D,
  // next 0xDE00, 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
  const std::size_t units = bytes.size() / 2;
  auto unit_at = [&](std::size_t i) -> char32_t {
    const std::uint8_t first = bytes[2 * i];
    const std::uint8_t second = bytes[2 * i + 1];
    return little_endian ? static_cast<char32_t>(first | (second << 8))
                         : static_cast<char32_t>((first << 8) | second);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char32_t next = unit_at(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    // A high surrogate at the end or without a low one after it, and any lone low surrogate,
    // become U+FFFD.
    append_utf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? U'\uFFFD' : unit);
  }
  return out;
}

std::string encode_utf16_with_bom(std::string_view text, bool little_endian) {
  std::string out;
  out.reserve(2 + text.size() * 2);
  auto put = [&](char32_t unit) {
    const char high = static_cast<char>((unit >> 8) & 0xFF);
    const char low = static_cast<char>(unit & 0xFF);
    if (little_endian) {
      out += low;
      out += high;
    } else {
      out += high;
      out += low;
    }
  };
  // The mark is written through put, so little endian gives FF FE and big endian FE FF.
  put(0xFEFF);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const DecodedChar decoded = decode_utf8_char(text.substr(pos));
    pos += decoded.length;
    const char32_t cp = decoded.code_point;
    // Split into a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving 0xD800 + 0x3D = D83D
    // and 0xDC00 + 0x200 = DE00.
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

std::string replace_ascii_char(std::string_view text, char from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}

std::string replace_crlf_with_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The CR is dropped only when an LF follows it; the LF is then copied on the next pass.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string normalize_newlines_to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // CR LF gives one LF and a lone CR gives an LF as well, so "a\r\r\nb" becomes "a\n\nb".
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The marks are removed before decoding; text after a UTF-8 mark is still repaired, since the mark
// says nothing of what follows.
std::string decode_text_bytes(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, {0xEF, 0xBB, 0xBF})) return to_valid_utf8(as_chars(bytes.subspan(3)));
  if (starts_with(bytes, {0xFF, 0xFE})) return decode_utf16_bytes(bytes.subspan(2), true);
  if (starts_with(bytes, {0xFE, 0xFF})) return decode_utf16_bytes(bytes.subspan(2), false);
  if (is_valid_utf8(as_chars(bytes))) return std::string(as_chars(bytes));
  if (auto text = decode_cp932(bytes)) return std::move(*text);
  // Last resort when CP932 gives nothing: invalid UTF-8 is repaired rather than refused.
  return to_valid_utf8(as_chars(bytes));
}

}  // namespace ardevo
