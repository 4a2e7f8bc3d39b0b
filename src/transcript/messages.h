// The messages of the transcription room, in the language of the UI.
#pragma once

#include <string>
#include <string_view>

namespace ardevo::transcript_messages {

std::string unsupported_language();
std::string runtime_dir_failed(std::string_view cause);
std::string loading_model();
std::string transcribing(int percent, std::string_view elapsed);
std::string scoring_during_transcription();
std::string scoring_needs_model();
std::string task_failed(std::string_view cause);

}  // namespace ardevo::transcript_messages
