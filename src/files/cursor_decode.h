// Windows cursor (.cur) and icon files: the directory, the choice of the
// largest picture, and the decoding of its bitmap with the transparency
// mask. Pure functions on the file's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ardevo {

struct CursorPicture {
  // The chosen entry stored as a PNG file: its bytes, passed on unchanged.
  std::optional<std::vector<std::uint8_t>> png;
  // Otherwise the decoded bitmap: width × height RGBA pixels, top row first.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// None for any structural fault of header, directory, entry or bitmap.
std::optional<CursorPicture> decode_cursor(std::span<const std::uint8_t> file);

}  // namespace ardevo
