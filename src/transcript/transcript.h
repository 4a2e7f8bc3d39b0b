// The transcription room's public face: the job state's rules, progress
// events and the CPU transcription wired to its side threads, and the
// recognition of short speech clips.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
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

// The whisper.cpp model collection's large-v3-turbo file.
inline constexpr std::string_view WHISPER_MODEL_URL =
    "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo.bin";

// Where the GPU transcription program is downloaded from when it is nowhere on
// disk: an address and the SHA-256 (64 lower-case hex characters) that the
// downloaded bytes must match.
struct GpuProgramSource {
  std::string url;  // empty: no download source
  std::string sha256;
};
// The source this build was configured with.
GpuProgramSource built_in_gpu_program_source();

// Where the room downloads from and what it takes the machine's GPU to be.
// The shipped program keeps the defaults; a test program points the
// addresses at local stand-ins.
struct TranscriptSettings {
  std::string whisper_model_url{WHISPER_MODEL_URL};
  GpuProgramSource gpu_program = built_in_gpu_program_source();
  // Replaces both GPU probes of the readiness check when set.
  std::optional<bool> gpu_probe;
};

// start_transcript, cancel_transcript, check_transcript_ready and
// recognize_speech_clip.
void register_transcript_commands(CommandRegistry& registry, TranscriptSettings settings = {});

}  // namespace ardevo
