// Decodes arbitrary file bytes as a text file is opened, in the encoding the
// bytes are detected as, and saves the text back in the encodings that keep
// it: the decoded text is valid UTF-8, and UTF-16 and code page 932 give it
// back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "core/utf8_text.h"
#include "files/files.h"
#include "files/text_encoding.h"

namespace {

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string encoding = ardevo::detect_text_encoding(bytes);
  const std::string text = ardevo::decode_text_bytes(bytes);
  if (!ardevo::is_valid_utf8(text)) std::abort();
  if (encoding == "cp932" && !ardevo::decode_cp932(bytes)) std::abort();
  if (encoding == "utf-8" && ardevo::is_valid_utf8(std::string(data, data + size)) &&
      text != std::string(data, data + size)) {
    std::abort();
  }

  for (const bool little_endian : {true, false}) {
    const std::string utf16 = ardevo::encode_utf16_with_bom(text, little_endian);
    if (ardevo::decode_utf16_bytes(as_bytes(utf16).subspan(2), little_endian) != text) {
      std::abort();
    }
  }
  if (const auto cp932 = ardevo::encode_cp932_exact(text)) {
    if (!text.empty() && ardevo::decode_cp932(as_bytes(*cp932)) != text) std::abort();
  }

  const std::string lf = ardevo::normalize_newlines_to_lf(text);
  if (lf.find('\r') != std::string::npos) std::abort();
  if (ardevo::replace_crlf_with_lf(lf) != lf) std::abort();
  return 0;
}
