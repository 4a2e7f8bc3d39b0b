// Checks that a file is a complete Whisper model in the ggml format before
// the library reads it: the library trusts the file's sizes and would read
// past its end, allocate what a damaged header asks for, or index outside
// its own tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace ardevo {

// The smallest text context the library can decode with. Its prompt holds up
// to half the context of earlier text plus up to four start tokens, and each
// decoding step batches one token per decoder (up to eight) into a buffer of
// the context's size: a smaller context overflows those buffers or leaves no
// room for a single token of text. Real models have 448.
inline constexpr std::int32_t MIN_WHISPER_TEXT_CTX = 16;
inline constexpr std::int32_t MAX_WHISPER_TEXT_CTX = 448;

enum class ModelFileFault { cannot_open, empty, not_whisper, truncated, damaged };

struct ModelFileProblem {
  ModelFileFault fault;
  std::string detail;  // what was wrong, for the message
};

// The whole file's bytes.
std::expected<void, ModelFileProblem> check_whisper_model_bytes(std::span<const std::byte> bytes);

// Maps the file and checks it; reads only headers, never the weights.
std::expected<void, ModelFileProblem> check_whisper_model_file(const std::filesystem::path& path);

}  // namespace ardevo
