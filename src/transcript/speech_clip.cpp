/*
 * Recognises short clips for pronunciation scoring with a whisper model kept loaded between calls.
 * recognize_speech_clip validates the request and trims the samples. recognize_clip_blocking then
 * gets the model from a SpeechModelCache, makes a new whisper state for the call and joins the
 * segment texts. The cache and its watchdog thread both hold Impl through a shared_ptr, and path,
 * context, last_use and watchdog_running are read and written under Impl::lock. acquire starts a
 * watchdog whenever none is running, and the watchdog clears the cache once the model sits unused.
 */
#include "transcript/speech_clip.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>

#include "core/shared_states.h"
#include "core/utf8_text.h"
#include "transcript/messages.h"
#include "transcript/transcript.h"
#include "whisper_pieces/messages.h"
#include "whisper_pieces/whisper_model.h"

namespace ardevo {

namespace {

// The idle check runs only every 30 s, so a model is dropped between 300 and 330 s after its last
// acquire.
constexpr auto WATCHDOG_PERIOD = std::chrono::seconds(30);
constexpr auto IDLE_LIMIT = std::chrono::seconds(300);
// At 16,000 samples per second, 17,600 samples is 1.1 s and 960,000 is 60 s.
constexpr std::size_t MIN_CLIP_SAMPLES = 17'600;  // 1.1 s
constexpr std::size_t MAX_CLIP_SAMPLES = 960'000;  // 60 s

}  // namespace

struct SpeechModelCache::Impl {
  Timing timing;
  ThreadStarter start_thread;
  mutable std::mutex lock;
  std::optional<std::filesystem::path> path;
  Clock::time_point last_use;
  // Callers receive copies of this pointer, so a context in use stays alive after the watchdog
  // resets the cache's copy.
  std::shared_ptr<whisper_context> context;
  bool watchdog_running = false;
};

namespace {

// Frees the cached model once it has not been used for 300 s; ends when it
// has done so or finds the cache empty.
void unload_idle_speech_model(const std::shared_ptr<SpeechModelCache::Impl>& impl) {
  for (;;) {
    // Sleeps before each check, without holding the lock, so acquire is not held up.
    impl->timing.sleep(WATCHDOG_PERIOD);
    std::scoped_lock guard(impl->lock);
    // Path and context are set and reset together, so no path means no model.
    if (!impl->path) {
      impl->watchdog_running = false;
      return;
    }
    // For example, a last use 290 s ago leads to another 30 s round, while 310 s unloads the
    // model.
    const auto idle = std::chrono::duration_cast<std::chrono::seconds>(impl->timing.now() - impl->last_use);
    if (idle >= IDLE_LIMIT) {
      impl->path.reset();
      impl->context.reset();
      impl->watchdog_running = false;
      return;
    }
  }
}

}  // namespace

SpeechModelCache::Timing SpeechModelCache::real_timing() {
  return {[] { return Clock::now(); }, [](Clock::duration d) { std::this_thread::sleep_for(d); }};
}

SpeechModelCache::SpeechModelCache(Timing timing, ThreadStarter start_thread)
    : impl_(std::make_shared<Impl>()) {
  impl_->timing = std::move(timing);
  impl_->start_thread = std::move(start_thread);
}

std::expected<std::shared_ptr<whisper_context>, std::string> SpeechModelCache::acquire(
    const std::filesystem::path& path) {
  std::scoped_lock guard(impl_->lock);
  // path::compare works element by element, so "a/b" and "a//b" match without a reload.
  if (impl_->path && impl_->path->compare(path) == 0) {
    impl_->last_use = impl_->timing.now();
  } else {
    // The load runs under the lock, so other callers wait and then find the model cached. On
    // failure the previous model, if any, stays in place.
    auto loaded = load_whisper_model(path);
    if (!loaded) return std::unexpected(loaded.error());
    // The raw context leaves the loader's owner and is freed by WhisperContextFree when the last
    // shared_ptr goes.
    impl_->context = std::shared_ptr<whisper_context>(loaded->release(), WhisperContextFree{});
    impl_->path = path;
    impl_->last_use = impl_->timing.now();
  }
  if (!impl_->watchdog_running) {
    // Without a watchdog the model stays loaded; the next call tries again.
    auto impl = impl_;
    // The watchdog takes its own reference to Impl, so it can keep running after this call
    // returns.
    impl_->watchdog_running = impl_->start_thread([impl] { unload_idle_speech_model(impl); }).has_value();
  }
  return impl_->context;
}

bool SpeechModelCache::holds_model() const {
  std::scoped_lock guard(impl_->lock);
  return impl_->path.has_value();
}

SpeechModelCache& speech_model_cache() {
  static SpeechModelCache cache;
  return cache;
}

std::expected<std::string, std::string> recognize_clip_blocking(SpeechModelCache& cache,
                                                                const std::filesystem::path& model_path,
                                                                const std::vector<float>& samples,
                                                                const std::string& language) {
  auto context = cache.acquire(model_path);
  if (!context) return std::unexpected(context.error());
  // A state is made for each call; only the context is shared through the cache.
  auto state = create_whisper_state(context->get());
  if (!state) return std::unexpected(state.error());

  std::vector<float> padded;
  std::span<const float> clip(samples);
  // For example, 8,000 samples get 9,600 zeros appended. Longer clips are read in place, without a
  // copy.
  if (samples.size() < MIN_CLIP_SAMPLES) {
    padded = samples;
    padded.resize(MIN_CLIP_SAMPLES, 0.0F);
    clip = padded;
  }
  const auto params = clip_params(language.c_str(), recognition_thread_count());
  if (auto ran = run_whisper(context->get(), *state, params, clip); !ran) {
    return std::unexpected(whisper_messages::recognition_failed(ran.error()));
  }
  std::string joined;
  const int count = whisper_full_n_segments_from_state(state->get());
  for (int i = 0; i < count; ++i) {
    const char* text = whisper_full_get_segment_text_from_state(state->get(), i);
    // A null segment text is skipped.
    if (!text) continue;
    // Each segment is made valid UTF-8 and trimmed before a space is added; the final trim removes
    // the last space.
    joined += trim_unicode_whitespace(to_valid_utf8(text));
    joined += ' ';
  }
  return std::string(trim_unicode_whitespace(joined));
}

std::expected<std::string, std::string> recognize_speech_clip(const std::vector<float>& samples,
                                                              std::string_view language,
                                                              const TranscriptJobState& job,
                                                              SpeechModelCache& cache) {
  auto accepted = check_transcript_language(language);
  if (!accepted) return std::unexpected(accepted.error());
  // Refused while a full transcription job reports that it is running.
  if (job.running.load()) return std::unexpected(transcript_messages::scoring_during_transcription());
  auto dir = whisper_runtime_dir();
  if (!dir) return std::unexpected(dir.error());
  const std::filesystem::path model_path = *dir / WHISPER_MODEL_FILE;
  std::error_code error;
  // A missing model file gets its own message rather than the cache's load error.
  if (!std::filesystem::is_regular_file(model_path, error)) {
    return std::unexpected(transcript_messages::scoring_needs_model());
  }
  // No samples gives an empty text without loading the model.
  if (samples.empty()) return std::string();
  // Longer input is cut to its first 60 s, and that part is copied into clip.
  const std::vector<float> clip(samples.begin(),
                                samples.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min(samples.size(), MAX_CLIP_SAMPLES)));
  // A NaN or infinity anywhere in the kept samples refuses the whole clip.
  if (!std::all_of(clip.begin(), clip.end(), [](float v) { return std::isfinite(v); })) {
    return std::unexpected(whisper_messages::invalid_samples());
  }
  // Exceptions from loading or recognition become the task-failed text instead of leaving this
  // function.
  try {
    return recognize_clip_blocking(cache, model_path, clip, *accepted);
  } catch (const std::exception& failure) {
    return std::unexpected(transcript_messages::task_failed(failure.what()));
  }
}

}  // namespace ardevo
