// The Whisper model file: present or not, and its download on first use.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "transcript/progress.h"

namespace ardevo {

// The model counts as present when its path is a file (links followed).
bool whisper_model_present(const std::filesystem::path& model_path);

// Streams the model at `url` to "<model>.partial" with "download" events (at most one
// per 250 ms), then moves it into place. A body that is not a complete
// Whisper model never becomes the model file, whether or not the server
// announced its length. `cancel` is polled per piece and while the transfer
// stalls. Answers the job's error text.
std::expected<void, std::string> download_whisper_model(const TranscriptEmitter& emit,
                                                        const std::atomic<bool>& cancel,
                                                        const std::filesystem::path& model_path,
                                                        const std::string& url);

}  // namespace ardevo
