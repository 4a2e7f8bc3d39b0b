// Reads arbitrary text as the banner of `ffmpeg -i`: the codec names it
// reports are single lower-case words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "media_convert/media_probe.h"

namespace {

bool is_codec_word(const std::optional<std::string>& codec) {
  if (!codec) return true;
  for (char c : *codec) {
    if ((c >= 'A' && c <= 'Z') || c == ' ' || c == '(' || c == ',' || c == '\n') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ardevo::MediaProbe probe = ardevo::parse_media_probe(text);
  if (!probe.duration_known && probe.duration_seconds != 0.0) std::abort();
  if (!is_codec_word(probe.video_codec) || !is_codec_word(probe.audio_codec)) std::abort();
  return 0;
}
