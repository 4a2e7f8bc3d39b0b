// Opening and saving plain-text files in the encoding and line-break kind
// they were stored with.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ardevo {

struct TextFileContent {
  std::string text;      // LF line breaks only
  std::string encoding;  // "utf-8", "utf-8-bom", "utf-16le", "utf-16be", "cp932"
  std::string newline;   // "crlf" or "lf"
};

// An existing regular file (links followed) whose extension is "txt" in any
// letter case.
bool is_text_file_path(std::string_view path);

std::expected<TextFileContent, std::string> read_text_file(std::string_view path);
// The answer of read_text_file: {text, encoding, newline}.
nlohmann::ordered_json text_file_json(const TextFileContent& content);

// Saves `contents` into an existing .txt file in the named encoding (an
// unknown name is plain UTF-8) with "crlf" or LF line breaks.
std::expected<void, std::string> write_text_with_encoding(std::string_view path,
                                                          std::string_view contents,
                                                          std::string_view encoding,
                                                          std::string_view newline);

// The encoded bytes that write_text_with_encoding would store.
std::expected<std::string, std::string> encode_text_for_save(std::string_view contents,
                                                             std::string_view encoding,
                                                             std::string_view newline);

}  // namespace ardevo
