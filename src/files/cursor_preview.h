// The PNG picture of a cursor file, for the file browser's tiles and the
// image stage.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ardevo {

// Encodes 8-bit RGBA pixels (top row first) as a PNG file.
std::expected<std::vector<std::uint8_t>, std::string> encode_cursor_png(
    std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba);

// The cursor file's chosen picture as PNG bytes, or the message.
std::expected<std::vector<std::uint8_t>, std::string> read_cursor_png(std::string_view path);

}  // namespace ardevo
