/*
 * Wraps the whisper C library for the pieces code: it loads a model only after
 * check_whisper_model_file has passed the file's headers, owns decoding states through
 * WhisperState, and builds the piece and clip parameters on one greedy base. It then runs one
 * recognition into a state and reads its segments back. Exceptions from the library become
 * failures, and the library's log is cut down to warnings and errors before the first load.
 */
#include "whisper_pieces/whisper_model.h"

#include <sched.h>

#include <cstdio>
#include <mutex>
#include <thread>

#include "core/utf8_text.h"
#include "whisper_pieces/messages.h"
#include "whisper_pieces/model_file_check.h"

namespace ardevo {

namespace {

// 128 MiB passed as dtw_mem_size, while cpu_context_params turns token-level timestamps off.
constexpr std::size_t DTW_MEMORY = 128ULL * 1024 * 1024;

// flag is the std::atomic<bool> that piece_params passes as user data, so it must outlive the
// recognition.
bool abort_requested(void* flag) {
  return static_cast<const std::atomic<bool>*>(flag)->load();
}

// Info and debug lines are dropped.
void print_warnings_only(ggml_log_level level, const char* text, void*) {
  if (level == GGML_LOG_LEVEL_WARN || level == GGML_LOG_LEVEL_ERROR) std::fputs(text, stderr);
}

whisper_full_params common_params(const char* language, int threads) {
  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.language = language;
  // Detection off, so the given language is always used; no_context keeps earlier text out of each
  // run's prompt.
  params.detect_language = false;
  params.n_threads = threads;
  params.translate = false;
  params.no_context = true;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  return params;
}

}  // namespace

WhisperState& WhisperState::operator=(WhisperState&& other) noexcept {
  // The self-move check keeps the object's own state from being freed; the old state is freed
  // before the other's is taken.
  if (this != &other) {
    if (state_) whisper_free_state(state_);
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

WhisperState::~WhisperState() {
  if (state_) whisper_free_state(state_);
}

// Examples: 2 processors give 2, 16 give 4, and 0 or a negative count give 4.
int recognition_threads_for(int processors) {
  if (processors <= 0) return 4;
  return std::min(processors, 4);
}

int recognition_thread_count() {
  // The processors this process may run on, as nproc counts them, so that a
  // restricted process does not start more workers than it has processors.
  cpu_set_t allowed;
  // Cleared first so the set is defined; a failed call or a count of 0 falls back to the hardware
  // count, and when that is 0 as well the result is 4.
  CPU_ZERO(&allowed);
  int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
  if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
  return recognition_threads_for(cores);
}

whisper_context_params cpu_context_params() {
  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = false;
  params.flash_attn = false;
  params.gpu_device = 0;
  params.dtw_token_timestamps = false;
  params.dtw_aheads_preset = WHISPER_AHEADS_NONE;
  params.dtw_n_top = -1;
  params.dtw_aheads = {0, nullptr};
  params.dtw_mem_size = DTW_MEMORY;
  return params;
}

std::expected<WhisperContextPtr, std::string> load_whisper_model(const std::filesystem::path& path) {
  const std::string text = path.string();
  // A NUL byte would cut the path short in the c_str() call below, so it is refused with its
  // position.
  if (const auto nul = text.find('\0'); nul != std::string::npos) {
    return std::unexpected(
        whisper_messages::load_failed(whisper_messages::null_byte_in_text(nul)));
  }
  if (auto checked = check_whisper_model_file(path); !checked) {
    return std::unexpected(
        whisper_messages::load_failed(whisper_messages::model_file_problem(checked.error())));
  }
  // Set before the first load, so the library's loading messages are already filtered.
  quiet_whisper_log();
  whisper_context* context = nullptr;
  // A std::exception from the library counts as a failed load, the same as a null context.
  try {
    context = whisper_init_from_file_with_params_no_state(text.c_str(), cpu_context_params());
  } catch (const std::exception&) {
    context = nullptr;
  }
  if (!context) {
    return std::unexpected(whisper_messages::load_failed(whisper_messages::no_context()));
  }
  return WhisperContextPtr(context);
}

std::expected<WhisperState, std::string> create_whisper_state(whisper_context* context) {
  whisper_state* state = nullptr;
  try {
    state = whisper_init_state(context);
  } catch (const std::exception&) {
    state = nullptr;
  }
  if (!state) {
    return std::unexpected(whisper_messages::state_failed(whisper_messages::no_context()));
  }
  return WhisperState(state);
}

whisper_full_params piece_params(const char* language, int threads,
                                 const std::atomic<bool>* abort_flag) {
  whisper_full_params params = common_params(language, threads);
  params.greedy.best_of = 5;
  params.suppress_nst = true;
  params.abort_callback = abort_requested;
  // The library takes non-const user data, and abort_requested only reads through it.
  params.abort_callback_user_data = const_cast<std::atomic<bool>*>(abort_flag);
  return params;
}

whisper_full_params clip_params(const char* language, int threads) {
  whisper_full_params params = common_params(language, threads);
  params.greedy.best_of = 1;
  params.no_timestamps = true;
  params.single_segment = true;
  params.suppress_blank = true;
  // No abort callback, so a clip run cannot be stopped part way.
  params.abort_callback = nullptr;
  params.abort_callback_user_data = nullptr;
  return params;
}

std::string whisper_failure_text(int code) {
  switch (code) {
    case -2: return "Failed to calculate the spectrogram for some reason.";
    case -6: return "Failed to run the encoder.";
    case -8:
    case -9: return "Failed to run the decoder.";
    // Also covers -1, which run_whisper uses for an exception, and -7.
    default:
      return "Generic whisper error. Varies depending on the function. Error code: " +
             std::to_string(code);
  }
}

std::expected<void, std::string> run_whisper(whisper_context* context, WhisperState& state,
                                            const whisper_full_params& params,
                                            std::span<const float> samples) {
  int code = 0;
  try {
    code = whisper_full_with_state(context, state.get(), params, samples.data(),
                                   static_cast<int>(samples.size()));
  } catch (const std::exception&) {
    code = -1;
  }
  // Forgotten before returning, so the destructor does not free the state a second time.
  if (code == -7) state.forget();  // the library has freed the state already
  if (code != 0) return std::unexpected(whisper_failure_text(code));
  return {};
}

std::expected<std::vector<RawSegment>, std::string> read_segments(whisper_state* state) {
  std::vector<RawSegment> segments;
  const int count = whisper_full_n_segments_from_state(state);
  // A negative count reserves nothing and skips the loop, giving no segments.
  segments.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const char* text = whisper_full_get_segment_text_from_state(state, i);
    // One missing text fails the whole read, and the segments read so far are dropped.
    if (!text) return std::unexpected(std::string(whisper_messages::NULL_POINTER));
    segments.push_back({std::string(trim_unicode_whitespace(to_valid_utf8(text))),
                        whisper_full_get_segment_t0_from_state(state, i),
                        whisper_full_get_segment_t1_from_state(state, i)});
  }
  return segments;
}

void quiet_whisper_log() {
  static std::once_flag once;
  // call_once installs the callback only once, even when models load from several threads.
  std::call_once(once, [] { whisper_log_set(print_warnings_only, nullptr); });
}

}  // namespace ardevo
