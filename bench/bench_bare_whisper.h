// The bare recognition library on given pieces of the audio with our
// parameters: the peer that the transcription benches measure us against.
#pragma once

#include <atomic>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

#include "whisper_pieces/segment_filter.h"
#include "whisper_pieces/whisper_model.h"

namespace ardevo::bench {

// One context and one state for all pieces, as our transcription has.
inline void recognise_pieces_bare(const std::filesystem::path& model, std::span<const float> samples,
                                  const std::vector<PieceSpan>& pieces) {
  whisper_context* context = whisper_init_from_file_with_params_no_state(model.c_str(), cpu_context_params());
  if (!context) throw std::runtime_error("the model did not load");
  whisper_state* state = whisper_init_state(context);
  std::atomic<bool> abort{false};
  for (const PieceSpan& piece : pieces) {
    const auto params = piece_params("en", recognition_thread_count(), &abort);
    if (whisper_full_with_state(context, state, params, samples.data() + piece.start,
                                static_cast<int>(piece.end - piece.start)) != 0) {
      throw std::runtime_error("whisper_full_with_state failed");
    }
  }
  whisper_free_state(state);
  whisper_free(context);
}

}  // namespace ardevo::bench
