// Writing image bytes that a page encoded to the path the user chose.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ardevo {

// The target path carried percent-encoded in the "X-Path" header: none when
// the header is missing, holds a byte outside visible ASCII (tab allowed), a
// "%" without two hex digits, decodes to invalid UTF-8, or is blank.
std::optional<std::string> decode_save_path_header(const std::optional<std::string>& header);

std::expected<void, std::string> save_image_blocking(const std::string& path,
                                                     std::span<const std::uint8_t> bytes);

}  // namespace ardevo
