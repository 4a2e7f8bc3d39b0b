// Runs arbitrary bytes through the model file check that guards the
// recognition library's loader: it must never read outside the bytes, and
// whatever it accepts starts like a model file whose text context the
// library can decode with.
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
  // The magic, then n_vocab, n_audio_ctx, n_audio_state, n_audio_head,
  // n_audio_layer and n_text_ctx.
  constexpr std::size_t TEXT_CTX_AT = 4 + 5 * 4;
  std::int32_t text_ctx = 0;
  if (size < TEXT_CTX_AT + sizeof text_ctx) std::abort();
  std::memcpy(&text_ctx, data + TEXT_CTX_AT, sizeof text_ctx);
  if (text_ctx < ardevo::MIN_WHISPER_TEXT_CTX || text_ctx > ardevo::MAX_WHISPER_TEXT_CTX) std::abort();
  return 0;
}
