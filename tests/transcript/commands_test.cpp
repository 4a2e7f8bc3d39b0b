// The room's commands reached through the command table.
#include <gtest/gtest.h>

#include "core/call_harness.h"
#include "transcript/transcript.h"
#include "whisper_fixture.h"

namespace ardevo {
namespace {

using testing::CallHarness;

// Each test gets a fresh harness whose registry holds only the transcript room's commands, and the
// harness's shared states start anew.
class TranscriptCommands : public ::testing::Test {
 protected:
  TranscriptCommands() { register_transcript_commands(harness.registry); }
  CallHarness harness;
};

TEST_F(TranscriptCommands, cancel_is_recorded_even_without_a_job) {
  // With no job running, a cancel still sets the job's cancel flag and answers a JSON null, while
  // the running flag stays false.
  const auto answer = harness.call_json("cancel_transcript", "{}");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, Answer::Kind::json);
  EXPECT_EQ(answer->text, "null");
  EXPECT_TRUE(harness.states.transcript_job.cancel.load());
  EXPECT_FALSE(harness.states.transcript_job.running.load());
}

TEST_F(TranscriptCommands, a_speech_clip_is_checked_before_it_is_recognised) {
  setenv("XDG_DATA_HOME", (testing::fixture_dir() / "command-data").c_str(), 1);
  const auto model = *whisper_runtime_dir() / WHISPER_MODEL_FILE;
  std::filesystem::remove(model);
  // copy_file without options fails when the target exists, so any model left by an earlier run is
  // removed before the random-weight model is copied in.
  std::filesystem::copy_file(testing::random_test_model(), model);

  struct Case {
    const char* name;
    std::string body;
    Answer::Kind kind;
    std::string text;
  };
  // Each case is an exact body, kind and text: "EN" is refused because the language code is
  // matched as written; 1e39 lies beyond the float range (about 3.4e38), so it counts as not a
  // number; an empty list recognises as the JSON empty string.
  const std::vector<Case> cases = {
      {"upper-case language", R"({"samples":[0.1],"language":"EN"})", Answer::Kind::error,
       "Only English, Korean, Spanish, German, French, Italian, Portuguese, Japanese, and Chinese are "
       "supported"},
      {"a sample beyond the float range", R"({"samples":[0.1,1e39],"language":"en"})", Answer::Kind::error,
       "The audio data contains values that are not numbers"},
      {"no samples", R"({"samples":[],"language":"en"})", Answer::Kind::json, "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = harness.call_json("recognize_speech_clip", c.body);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, c.kind);
    EXPECT_EQ(answer->text, c.text);
  }
  // A wrongly typed field is refused before the handler runs, and only the field's name is checked
  // in the decoder's message.
  const auto not_a_list = harness.call_json("recognize_speech_clip", R"({"samples":"x","language":"en"})");
  ASSERT_TRUE(not_a_list);
  EXPECT_EQ(not_a_list->kind, Answer::Kind::error);
  EXPECT_NE(not_a_list->text.find("samples"), std::string::npos);
}

}  // namespace
}  // namespace ardevo
