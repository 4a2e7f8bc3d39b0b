// Decodes arbitrary "X-Path" header values of the raw image save: whatever
// is accepted is valid UTF-8, and encoding it again gives back the same path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/utf8_text.h"
#include "media/image_save.h"

namespace {

std::string percent_encode_all(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string encoded;
  for (unsigned char c : text) {
    encoded += '%';
    encoded += kHex[c >> 4];
    encoded += kHex[c & 0x0F];
  }
  return encoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string header(reinterpret_cast<const char*>(data), size);
  const auto path = ardevo::decode_save_path_header(header);
  if (!path) return 0;
  if (path->empty() || path->size() > header.size() || !ardevo::is_valid_utf8(*path) ||
      ardevo::trim_unicode_whitespace(*path).empty()) {
    std::abort();
  }
  if (ardevo::decode_save_path_header(percent_encode_all(*path)) != path) std::abort();
  return 0;
}
