// The messages of the in-process recognition, in the language of the UI.
// The recogniser's own error texts are English in both languages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "whisper_pieces/model_file_check.h"

namespace ardevo::whisper_messages {

inline constexpr std::string_view NULL_POINTER = "Whisper returned a null pointer.";

std::string canceled();
std::string load_failed(std::string_view cause);
std::string state_failed(std::string_view cause);
std::string recognition_failed(std::string_view cause);
std::string thread_start_failed(std::string_view cause);
std::string invalid_samples();

// Causes appended to the texts above.
std::string no_context();
std::string null_byte_in_text(std::size_t index);
std::string model_file_problem(const ModelFileProblem& problem);

}  // namespace ardevo::whisper_messages
