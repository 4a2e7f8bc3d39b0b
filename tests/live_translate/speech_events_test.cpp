/*
 * Tests parse_speech_event, which turns one text frame into a SpeechEvent, or into nothing. A
 * table pairs each frame with the event it should give. A second test shows that a delta of a
 * mebibyte comes back at full length.
 */
#include "live_translate/speech_events.h"

#include <gtest/gtest.h>

namespace ardevo::live {
namespace {

// The table sets the rules. A delta takes the last "delta" string, or "" when that field is
// missing or not a string. A completed frame keeps no text. An error takes a string "message", or
// else "error". Any other, non-string, missing or differently cased type is other. Input that is
// not one whole JSON object gives nullopt.
TEST(speech_events, frames_are_read_as_listed) {
  using K = SpeechEventKind;
  struct Case {
    std::string frame;
    std::optional<SpeechEvent> event;
  };
  const std::string delta = "conversation.item.input_audio_transcription.delta";
  const std::vector<Case> cases = {
      {R"({"type":")" + delta + R"(","delta":" Hello"})", SpeechEvent{K::delta, " Hello"}},
      {R"({"type":")" + delta + R"("})", SpeechEvent{K::delta, ""}},
      {R"({"type":")" + delta + R"(","delta":42})", SpeechEvent{K::delta, ""}},
      {R"({"type":")" + delta + R"(","delta":"a","delta":"b"})", SpeechEvent{K::delta, "b"}},
      {R"({"type":"conversation.item.input_audio_transcription.completed","transcript":"x"})",
       SpeechEvent{K::completed, ""}},
      {R"({"type":"error","message":"model failed"})", SpeechEvent{K::error, "model failed"}},
      {R"({"type":"error"})", SpeechEvent{K::error, "error"}},
      {R"({"type":"error","message":{"text":"x"}})", SpeechEvent{K::error, "error"}},
      {R"({"type":"session.created"})", SpeechEvent{K::other, ""}},
      {R"({"type":7,"delta":"x"})", SpeechEvent{K::other, ""}},
      {R"({"delta":"x"})", SpeechEvent{K::other, ""}},
      {R"({"type":"CONVERSATION.ITEM.INPUT_AUDIO_TRANSCRIPTION.DELTA","delta":"x"})", SpeechEvent{K::other, ""}},
      {"not json", std::nullopt},
      {R"(["type","error"])", std::nullopt},
      {R"("error")", std::nullopt},
      {R"({"type":"error")", std::nullopt},
      {"", std::nullopt},
      // Nested too deeply to be handled safely, whatever else it says.
      {R"({"type":"error","message":"m","pad":)" + std::string(600, '[') + std::string(600, ']') + "}",
       std::nullopt},
  };
  for (const Case& c : cases) {
    // Shows the frame of the failing case, so a mismatch inside the loop can be traced to its row.
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(parse_speech_event(c.frame), c.event);
  }
}

TEST(speech_events, a_huge_delta_is_read_whole) {
  // 1 << 20 is 1,048,576 characters, so a length check on the result shows whether the text was
  // cut.
  std::string text(1 << 20, 'a');
  auto event = parse_speech_event(R"({"type":"conversation.item.input_audio_transcription.delta","delta":")" +
                                  text + "\"}");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->text.size(), text.size());
}

}  // namespace
}  // namespace ardevo::live
