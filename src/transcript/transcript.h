// The transcription room's public face: the job state's rules, progress
// events and the CPU transcription wired to its side threads, and the
// recognition of short speech clips.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ardevo {

class CommandRegistry;

// The language code unchanged when it is one of the nine accepted codes,
// else the refusal text.
std::expected<std::string, std::string> check_transcript_language(std::string_view code);

// $XDG_DATA_HOME/com.tovaro.velparo.free/whisper, created with its parents.
std::expected<std::filesystem::path, std::string> whisper_runtime_dir();

// The model file every transcription and clip recognition uses.
inline constexpr std::string_view WHISPER_MODEL_FILE = "ggml-large-v3-turbo.bin";

// start_transcript, cancel_transcript, check_transcript_ready and
// recognize_speech_clip.
void register_transcript_commands(CommandRegistry& registry);

}  // namespace ardevo
