// Translation through the local engine servers: what other rooms use of it.
#pragma once

#include "live_translate/chat_request.h"
#include "live_translate/engine_servers.h"
#include "live_translate/translate_options.h"

namespace ardevo {

class CommandRegistry;

// translate_word, translate_texts, translate_texts_cancel,
// translate_engine_warmup, and the reader of their "options" argument.
void register_translate_commands(CommandRegistry& registry);

}  // namespace ardevo
