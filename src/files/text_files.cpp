/*
 * Reads and writes .txt files while keeping their encoding and line-break kind. read_text_file
 * decodes the bytes, names the encoding and newline kind, and returns LF-only text; a caller
 * passes those names back to write_text_with_encoding, which rebuilds the line breaks, encodes
 * through encode_text_for_save and replaces the file. Both ends refuse paths that are not existing
 * .txt files and byte counts over TEXT_FILE_LIMIT.
 */
#include "files/text_files.h"

#include "core/ascii.h"
#include "core/file_checks.h"
#include "core/path_parts.h"
#include "files/file_io.h"
#include "files/files.h"
#include "files/media_kind.h"
#include "files/messages.h"
#include "files/text_encoding.h"

namespace ardevo {

namespace msg = files_messages;

namespace {

// CR LF pairs are collapsed first so existing pairs are not doubled. "a\r\nb\rc" gives "a\r\nb\rc"
// for "crlf" (a bare CR stays) and "a\nbc" for any other value.
std::string apply_newline_kind(std::string_view contents, std::string_view newline) {
  const std::string crlf_as_lf = replace_crlf_with_lf(contents);
  if (newline == "crlf") return replace_ascii_char(crlf_as_lf, '\n', "\r\n");
  return replace_ascii_char(crlf_as_lf, '\r', "");
}

}  // namespace

bool is_text_file_path(std::string_view path) {
  const auto extension = path_extension(path);
  return extension && equals_ignoring_ascii_case(*extension, "txt") &&
         is_existing_regular_file(path);
}

std::expected<TextFileContent, std::string> read_text_file(std::string_view path) {
  if (!is_text_file_path(path)) return std::unexpected(msg::text(msg::TEXT_FILE_NOT_FOUND));
  // The read stops at the limit and reports too_large apart from operating-system errors, which
  // are given with their errno text.
  auto bytes = read_file_limited(path, TEXT_FILE_LIMIT);
  if (!bytes) {
    if (bytes.error().too_large) return std::unexpected(msg::text(msg::TEXT_FILE_TOO_LARGE));
    return std::unexpected(
        msg::text(msg::CANNOT_READ_TEXT_FILE, msg::os_error_text(bytes.error().error_number)));
  }
  TextFileContent content;
  content.encoding = detect_text_encoding(*bytes);
  const std::string decoded = decode_text_bytes(*bytes);
  // Decided on the decoded text: in UTF-16 a 0x0D byte can be half of
  // another character.
  content.newline = decoded.find('\r') != std::string::npos ? "crlf" : "lf";
  content.text = normalize_newlines_to_lf(decoded);
  return content;
}

std::expected<std::string, std::string> encode_text_for_save(std::string_view contents,
                                                             std::string_view encoding,
                                                             std::string_view newline) {
  const std::string text = apply_newline_kind(contents, newline);
  std::string bytes;
  if (encoding == "utf-8-bom") {
    bytes = "\xEF\xBB\xBF" + text;
  } else if (encoding == "utf-16le") {
    bytes = encode_utf16_with_bom(text, true);
  } else if (encoding == "utf-16be") {
    bytes = encode_utf16_with_bom(text, false);
  } else if (encoding == "cp932") {
    auto encoded = encode_cp932_exact(text);
    if (!encoded) {
      return std::unexpected(encoded.error() == Cp932EncodeError::too_large
                                 ? msg::text(msg::TEXT_FILE_TOO_LARGE)
                                 : msg::text(msg::NOT_IN_ORIGINAL_ENCODING));
    }
    bytes = std::move(*encoded);
  } else {
    bytes = text;
  }
  // Checked after encoding, since UTF-16 doubles ASCII: 5 MiB of ASCII becomes 10 MiB plus the
  // mark and is refused.
  if (bytes.size() > TEXT_FILE_LIMIT) return std::unexpected(msg::text(msg::TEXT_FILE_TOO_LARGE));
  return bytes;
}

std::expected<void, std::string> write_text_with_encoding(std::string_view path,
                                                          std::string_view contents,
                                                          std::string_view encoding,
                                                          std::string_view newline) {
  if (!is_text_file_path(path)) return std::unexpected(msg::text(msg::TEXT_FILE_NOT_FOUND));
  auto bytes = encode_text_for_save(contents, encoding, newline);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto written = write_file_replacing(path, *bytes); !written) {
    return std::unexpected(msg::text(msg::CANNOT_SAVE_TEXT_FILE, msg::os_error_text(written.error())));
  }
  return {};
}

}  // namespace ardevo
