// The recognition library behind plain C++ handles: loading a model file,
// decoding states, the parameters of a recognition and its failure texts.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "whisper.h"
#include "whisper_pieces/segment_filter.h"

namespace ardevo {

struct WhisperContextFree {
  void operator()(whisper_context* context) const { whisper_free(context); }
};
using WhisperContextPtr = std::unique_ptr<whisper_context, WhisperContextFree>;

// A decoding state. The library frees the state itself on one of its
// failures (code -7); forget() then drops it without a second free.
class WhisperState {
 public:
  WhisperState() = default;
  explicit WhisperState(whisper_state* state) : state_(state) {}
  WhisperState(WhisperState&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  WhisperState& operator=(WhisperState&& other) noexcept;
  ~WhisperState();
  whisper_state* get() const { return state_; }
  void forget() { state_ = nullptr; }

 private:
  whisper_state* state_ = nullptr;
};

// Threads for one recognition given the processors this process may use: at
// most 4, since the library's threads wait for each other at every step and
// one busy processor then stalls them all; 4 when the count is unknown (0).
int recognition_threads_for(int processors);
// The same for this process's processors.
int recognition_thread_count();

// CPU only, no flash attention, no token-level timestamps.
whisper_context_params cpu_context_params();

// Checks the file, then loads it. The error is the load failure text.
std::expected<WhisperContextPtr, std::string> load_whisper_model(const std::filesystem::path& path);

// A decoding state for the context; the error is the state failure text.
std::expected<WhisperState, std::string> create_whisper_state(whisper_context* context);

// Parameters of one piece of a transcription: greedy with best-of 5, the
// given language, no context, non-speech tokens suppressed, nothing printed,
// stopped by `abort_flag`.
whisper_full_params piece_params(const char* language, int threads,
                                 const std::atomic<bool>* abort_flag);

// Parameters of a short clip: best-of 1, one segment without timestamps,
// blank output suppressed, nothing printed.
whisper_full_params clip_params(const char* language, int threads);

// Runs one recognition. On failure answers the library's error text (our
// wording of its code); the caller checks for a cancel before using it.
std::expected<void, std::string> run_whisper(whisper_context* context, WhisperState& state,
                                            const whisper_full_params& params,
                                            std::span<const float> samples);

// The library's text of a failed recognition, by its return code.
std::string whisper_failure_text(int code);

// The segments of the last recognition, texts made valid UTF-8 and trimmed;
// fails when the library gives no text for one.
std::expected<std::vector<RawSegment>, std::string> read_segments(whisper_state* state);

// Drops the library's informational log lines; warnings and errors still go
// to the standard error stream.
void quiet_whisper_log();

}  // namespace ardevo
