// The page commands that translate through the local translation server.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "live_translate/chat_request.h"

namespace ardevo {

inline constexpr const char* TRANSLATE_TEXTS_PROGRESS_EVENT = "translate-texts://progress";
inline constexpr std::size_t MAX_CONTEXT_PAIRS = 3;

// Appends (normalised source, translation) unless the translation is empty,
// keeping the last three pairs.
void remember_translation_pair(std::vector<ContextPair>& context, std::string_view source,
                               const std::string& translation);

}  // namespace ardevo
