// Translation through the local engine servers: what other rooms use of it.
#pragma once

#include "live_translate/chat_request.h"
#include "live_translate/engine_servers.h"
#include "live_translate/translate_options.h"

namespace ardevo {

class CommandRegistry;

// The longest wait for one translation answer.
inline constexpr std::chrono::milliseconds TRANSLATE_REQUEST_LIMIT{60'000};

// Limits of the translation commands. The shipped program keeps the defaults;
// a test program shortens them.
struct TranslateSettings {
  std::chrono::milliseconds engine_start_limit = ENGINE_START_LIMIT;
  std::chrono::milliseconds request_limit = TRANSLATE_REQUEST_LIMIT;
};

// translate_word, translate_texts, translate_texts_cancel,
// translate_engine_warmup, and the reader of their "options" argument.
void register_translate_commands(CommandRegistry& registry, TranslateSettings settings = {});

}  // namespace ardevo
