// Checks that a file is a complete Whisper model in the ggml format before
// the library reads it: the library trusts the file's sizes and would read
// past its end, allocate what a damaged header asks for, or index outside
// its own tables.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace ardevo {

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
