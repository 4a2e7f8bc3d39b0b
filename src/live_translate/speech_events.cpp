/*
 * Turns one text frame from the server into a SpeechEvent. Text that parse_outside_json rejects,
 * or that is not a JSON object, yields nothing. The delta, completed and error type strings map to
 * their kinds, and any other type, including a missing one, becomes other.
 */
#include "live_translate/speech_events.h"

#include <nlohmann/json.hpp>

#include "core/json_depth.h"

namespace ardevo::live {
namespace {

constexpr std::string_view DELTA_TYPE = "conversation.item.input_audio_transcription.delta";
constexpr std::string_view COMPLETED_TYPE = "conversation.item.input_audio_transcription.completed";
constexpr std::string_view ERROR_TYPE = "error";

// A key that is present but not a string is treated as absent.
std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::optional<SpeechEvent> parse_speech_event(std::string_view frame) {
  // Duplicate keys keep the last value, as the JSON reader does.
  const auto parsed = parse_outside_json(frame);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::json& event = *parsed;
  std::string type = string_member(event, "type").value_or("");
  // A missing or non-string "delta" yields an event with empty text, not no event.
  if (type == DELTA_TYPE) return SpeechEvent{SpeechEventKind::delta, string_member(event, "delta").value_or("")};
  if (type == COMPLETED_TYPE) return SpeechEvent{SpeechEventKind::completed, ""};
  // An error without a string "message" still ends the session, with the text "error".
  if (type == ERROR_TYPE) return SpeechEvent{SpeechEventKind::error, string_member(event, "message").value_or("error")};
  return SpeechEvent{SpeechEventKind::other, ""};
}

}  // namespace ardevo::live
