// The one task of a live session that asks the translation server: finals
// in arrival order with the last three translated lines as context, else the
// newest interim; each answer is published under its line's id.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <string>

#include "live_translate/chat_request.h"
#include "live_translate/live_segments.h"
#include "live_translate/translate_options.h"

namespace ardevo {
class Shell;
}

namespace ardevo::live {

struct ContextPair {
  std::string source;
  std::string translation;
  bool operator==(const ContextPair&) const = default;
};
using ContextPairs = std::deque<ContextPair>;  // oldest first

inline constexpr std::size_t CONTEXT_PAIRS_KEPT = 3;

// What the worker needs of the chat translation. The session binds its
// options and HTTP client into `translate`; `easy_pass` is true for finals.
struct TranslationBackend {
  std::function<std::expected<std::string, std::string>(const std::string& text, const ContextPairs& context,
                                                         bool easy_pass)>
      translate;
  // Keeps a finished pair; the engine may normalise the source its own way.
  // Without it the pair is kept as given.
  std::function<void(ContextPairs& context, const std::string& source, const std::string& translation)> remember;
};

// Appends the pair when the translation is not empty and keeps the last three.
void remember_pair_as_given(ContextPairs& context, const std::string& source, const std::string& translation);

// The worker's one HTTP client for the session.
inline constexpr std::chrono::milliseconds LIVE_TRANSLATE_REQUEST_LIMIT{30'000};

// Translation through the local translation server: one client for the whole
// session, the session's options, the easy pass for finals only, and context
// pairs kept with the engine's source normalisation. Fails when the client
// cannot be made.
std::expected<TranslationBackend, std::string> make_chat_backend(
    TranslateOptions options, std::chrono::milliseconds request_limit = LIVE_TRANSLATE_REQUEST_LIMIT,
    std::string url = CHAT_COMPLETIONS_URL);

// Runs until the segment queue is closed and every filed job is done.
void run_translation_worker(Shell& shell, TranslationBackend backend, SegmentReceiver receiver);

}  // namespace ardevo::live
