// Recognition of a short recorded clip for pronunciation scoring, with a
// process-wide model cache that a watchdog empties after five minutes unused.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "transcript/progress.h"

struct whisper_context;

namespace ardevo {

struct TranscriptJobState;

class SpeechModelCache {
 public:
  using Clock = std::chrono::steady_clock;
  // The watchdog's view of time, replaceable in tests.
  struct Timing {
    std::function<Clock::time_point()> now;
    std::function<void(Clock::duration)> sleep;
  };
  static Timing real_timing();

  SpeechModelCache() : SpeechModelCache(real_timing(), start_detached_thread) {}
  SpeechModelCache(Timing timing, ThreadStarter start_thread);

  // The loaded model for `path` (compared component by component), loading
  // it when the cache holds none or another. The load runs under the cache
  // lock, so concurrent callers share one load. The error is the load text.
  std::expected<std::shared_ptr<whisper_context>, std::string> acquire(
      const std::filesystem::path& path);

  bool holds_model() const;

  struct Impl;  // shared with the watchdog thread

 private:
  std::shared_ptr<Impl> impl_;
};

// The cache of the running program.
SpeechModelCache& speech_model_cache();

// Recognises the clip with the cached model: clips under 1.1 s are padded
// with silence; the text is the segments joined by single spaces.
std::expected<std::string, std::string> recognize_clip_blocking(SpeechModelCache& cache,
                                                                const std::filesystem::path& model_path,
                                                                const std::vector<float>& samples,
                                                                const std::string& language);

// The whole command: language, no running transcription, the model file,
// then at most the first 60 s of samples recognised.
std::expected<std::string, std::string> recognize_speech_clip(const std::vector<float>& samples,
                                                              std::string_view language,
                                                              const TranscriptJobState& job,
                                                              SpeechModelCache& cache);

}  // namespace ardevo
