// Runs arbitrary bytes through the model file check that guards the
// recognition library's loader: it must never read outside the bytes, and
// whatever it accepts starts like a model file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "whisper_pieces/model_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));
  const auto checked = ardevo::check_whisper_model_bytes(bytes);
  if (!checked) return 0;
  const std::uint32_t magic = 0x67676D6C;
  if (size < 4 || std::memcmp(data, &magic, 4) != 0) std::abort();
  return 0;
}
