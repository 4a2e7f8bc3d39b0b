// Decodes arbitrary bytes as a cursor file; a decoded picture must have the
// size it claims.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "files/cursor_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto picture = ardevo::decode_cursor(std::span<const std::uint8_t>(data, size));
  if (picture && !picture->png) {
    if (picture->width < 1 || picture->width > 1024 || picture->height < 1 || picture->height > 1024 ||
        picture->rgba.size() != std::size_t{picture->width} * picture->height * 4) {
      std::abort();
    }
  }
  return 0;
}
