// The encodings a text file keeps when it is opened and saved: UTF-8 with or
// without mark, UTF-16 LE/BE with mark, and code page 932. Pure functions on
// bytes and UTF-8 strings.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ardevo {

// The size limit of text, companion and cursor files.
inline constexpr std::uint64_t TEXT_FILE_LIMIT = 8 * 1024 * 1024;

// The encoding name a file's bytes are read as: "utf-8-bom", "utf-16le",
// "utf-16be", "utf-8" or "cp932".
std::string detect_text_encoding(std::span<const std::uint8_t> bytes);

// Code page 932 to UTF-8; bytes without a mapping become U+FFFD. None for an
// empty input or one of 2^31 bytes or more.
std::optional<std::string> decode_cp932(std::span<const std::uint8_t> bytes);

enum class Cp932EncodeError { unmappable, too_large };
// UTF-8 to code page 932, exactly or not at all: a character without an
// exact form (one that would not come back as itself) fails.
std::expected<std::string, Cp932EncodeError> encode_cp932_exact(std::string_view text);

// UTF-16 code units (after the mark) to UTF-8; a trailing odd byte is
// dropped and an unpaired surrogate becomes U+FFFD.
std::string decode_utf16_bytes(std::span<const std::uint8_t> bytes, bool little_endian);

// The mark FF FE or FE FF, then the text's UTF-16 code units in that order.
std::string encode_utf16_with_bom(std::string_view text, bool little_endian);

// Every occurrence of one ASCII character replaced by a string.
std::string replace_ascii_char(std::string_view text, char from, std::string_view to);

// Every CR LF pair turned into LF; a bare CR stays.
std::string replace_crlf_with_lf(std::string_view text);

// Every CR LF and then every remaining CR turned into LF.
std::string normalize_newlines_to_lf(std::string_view text);

}  // namespace ardevo
