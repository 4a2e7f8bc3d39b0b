// The speech server's transcription events, read from one text frame.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ardevo::live {

enum class SpeechEventKind { delta, completed, error, other };

struct SpeechEvent {
  SpeechEventKind kind = SpeechEventKind::other;
  // The new text of a delta ("" when missing or not a string), or the failure
  // text of an error ("error" when missing or not a string).
  std::string text;
  bool operator==(const SpeechEvent&) const = default;
};

// Nothing when the frame is not a JSON object; such frames are ignored.
std::optional<SpeechEvent> parse_speech_event(std::string_view frame);

}  // namespace ardevo::live
