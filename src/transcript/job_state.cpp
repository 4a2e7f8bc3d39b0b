// The language check and the runtime folder shared by every transcription.
#include <array>
#include <system_error>

#include "platform/folders.h"
#include "transcript/messages.h"
#include "transcript/transcript.h"

namespace ardevo {

namespace {

// The only codes a job accepts. Matching is exact, so "EN" or "en-US" is refused.
constexpr std::array<std::string_view, 9> TRANSCRIPT_LANGUAGES = {"en", "ko", "es", "de", "fr",
                                                                  "it", "pt", "ja", "zh"};

}  // namespace

// Returns an owned copy so the request does not depend on the caller's buffer.
std::expected<std::string, std::string> check_transcript_language(std::string_view code) {
  for (const auto accepted : TRANSCRIPT_LANGUAGES) {
    if (code == accepted) return std::string(code);
  }
  return std::unexpected(transcript_messages::unsupported_language());
}

// Creates the app data "whisper" folder when needed. Because an existing folder is no error, each
// job can call this freely.
std::expected<std::filesystem::path, std::string> whisper_runtime_dir() {
  const std::filesystem::path dir = app_data_dir() / "whisper";
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return std::unexpected(transcript_messages::runtime_dir_failed(error.message()));
  return dir;
}

}  // namespace ardevo
