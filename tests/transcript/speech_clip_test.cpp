/*
 * Tests recognising one short speech clip with a Whisper model kept in a SpeechModelCache: the
 * order of refusals, recognition with a loaded model, one model shared by concurrent callers, the
 * watchdog that frees an unused model, and the text for an unloadable file. The fixture points
 * XDG_DATA_HOME at the fixture data folder so whisper_runtime_dir resolves there, and each test
 * starts with no model file. recognize_speech_clip reads the TranscriptJobState, so scoring is
 * refused while a transcription runs, and it loads the model through the cache, which later calls
 * reuse.
 */
#include "transcript/speech_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <future>
#include <limits>

#include "core/shared_states.h"
#include "transcript/transcript.h"
#include "whisper_fixture.h"

namespace ardevo {
namespace {

using namespace std::chrono_literals;
using testing::fixture_dir;
using testing::make_test_audio;
using testing::random_test_model;

// Points the runtime folder at the fixture folder and places (or removes)
// the model there.
class SpeechClipTest : public ::testing::Test {
 protected:
  // The overwrite flag of 1 makes every test use the same runtime folder; remove_all also clears a
  // folder that an earlier test left at the model path.
  void SetUp() override {
    setenv("XDG_DATA_HOME", (fixture_dir() / "data").c_str(), 1);
    model_path_ = *whisper_runtime_dir() / WHISPER_MODEL_FILE;
    std::filesystem::remove_all(model_path_);
  }
  // Depends on SetUp having removed the model path, because copy_file with default options fails
  // when the target already exists.
  void place_model() { std::filesystem::copy_file(random_test_model(), model_path_); }

  std::filesystem::path model_path_;
  TranscriptJobState job_;
};

// Refusals come in this order: language, then a running transcription, then a missing model (a
// folder at the model path counts as missing), then an empty clip giving empty text, then
// non-finite samples; holds_model stays false throughout, so no check loads the model.
TEST_F(SpeechClipTest, refusals_come_in_order_before_any_model_is_loaded) {
  SpeechModelCache cache;
  const std::vector<float> clip(16'000, 0.0F);
  const std::string language_text =
      "Only English, Korean, Spanish, German, French, Italian, Portuguese, Japanese, and Chinese are "
      "supported";

  job_.running = true;
  // Language codes are case-sensitive: "EN" is refused while "en" passes, and the language check
  // wins even with a job running.
  EXPECT_EQ(recognize_speech_clip(clip, "EN", job_, cache).error(), language_text);
  EXPECT_EQ(recognize_speech_clip(clip, "en", job_, cache).error(),
            "You can't score while a transcription is running. Try again when it finishes");
  job_.running = false;
  EXPECT_EQ(recognize_speech_clip(clip, "en", job_, cache).error(),
            "Scoring needs the AI model. Run \"Transcribe\" once first");
  std::filesystem::create_directory(model_path_);
  EXPECT_EQ(recognize_speech_clip(clip, "en", job_, cache).error(),
            "Scoring needs the AI model. Run \"Transcribe\" once first");
  std::filesystem::remove(model_path_);

  place_model();
  // With the model in place, an empty clip is a success with empty text, not an error.
  EXPECT_EQ(recognize_speech_clip({}, "en", job_, cache), "");
  std::vector<float> not_numbers(16'000, 0.0F);
  // One infinite sample among 16,000 zeros is enough to refuse the whole clip.
  not_numbers[10] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(recognize_speech_clip(not_numbers, "en", job_, cache).error(),
            "The audio data contains values that are not numbers");
  EXPECT_FALSE(cache.holds_model());
}

TEST_F(SpeechClipTest, a_clip_is_recognised_with_the_cached_model) {
  place_model();
  SpeechModelCache cache;
  const auto speech = make_test_audio({{"Good morning, how are you today?", 2.0}});
  const auto text = recognize_speech_clip(speech, "en", job_, cache);
  ASSERT_TRUE(text.has_value()) << text.error();
  // Recognised text is trimmed: when not empty it neither starts nor ends with a space.
  EXPECT_TRUE(text->empty() || (text->front() != ' ' && text->back() != ' '));
  EXPECT_TRUE(cache.holds_model());

  // A clip shorter than 1.1 s is padded and recognised.
  EXPECT_TRUE(recognize_speech_clip(std::vector<float>(8'000, 0.01F), "ja", job_, cache).has_value());
}

TEST_F(SpeechClipTest, two_clips_at_once_share_one_loaded_model) {
  place_model();
  SpeechModelCache cache;
  const auto speech = make_test_audio({{"One two three four five.", 1.5}});
  // Two concurrent acquire calls must get the same context pointer, so the model loads once and
  // both callers hold it.
  auto first = std::async(std::launch::async, [&] { return cache.acquire(model_path_); });
  auto second = std::async(std::launch::async, [&] { return cache.acquire(model_path_); });
  const auto a = first.get();
  const auto b = second.get();
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(a->get(), b->get());

  // recognize_clip_blocking takes the cache and model path directly; two parallel runs over the
  // same audio must agree on the text.
  auto one = std::async(std::launch::async, [&] { return recognize_clip_blocking(cache, model_path_, speech, "en"); });
  auto two = std::async(std::launch::async, [&] { return recognize_clip_blocking(cache, model_path_, speech, "en"); });
  const auto text_one = one.get();
  const auto text_two = two.get();
  ASSERT_TRUE(text_one.has_value()) << text_one.error();
  ASSERT_TRUE(text_two.has_value()) << text_two.error();
  EXPECT_EQ(*text_one, *text_two);
}

// The cache takes a clock function and a sleep function; here every sleep lasts 1 ms, so watchdog
// checks come fast and time moves only when offset changes. Trace: uses at 0 s and 299 s; at 500 s
// only 201 s have passed since the last use, so the model stays; at 599 s exactly 300 s have
// passed and it is freed.
TEST_F(SpeechClipTest, the_watchdog_frees_the_model_after_300_s_unused) {
  place_model();
  // A clock the test moves; the watchdog's 30 s naps last a millisecond.
  auto offset = std::make_shared<std::atomic<std::int64_t>>(0);
  const auto base = SpeechModelCache::Clock::now();
  SpeechModelCache cache({[offset, base] { return base + std::chrono::seconds(offset->load()); },
                          [](SpeechModelCache::Clock::duration) { std::this_thread::sleep_for(1ms); }},
                         start_detached_thread);
  const auto wait_until_freed = [&cache] {
    // Polls for up to about 2 s before deciding the model is still held.
    for (int i = 0; i < 2'000 && cache.holds_model(); ++i) std::this_thread::sleep_for(1ms);
    return !cache.holds_model();
  };

  const auto first = cache.acquire(model_path_);
  ASSERT_TRUE(first.has_value());
  *offset = 299;
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(cache.holds_model());
  // A use refreshes the last use.
  ASSERT_TRUE(cache.acquire(model_path_).has_value());
  *offset = 500;
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(cache.holds_model());
  *offset = 599;
  EXPECT_TRUE(wait_until_freed());
  // A context still held by a running recognition stays valid.
  EXPECT_NE(first->get(), nullptr);

  // The next use loads again and starts a new watchdog.
  ASSERT_TRUE(cache.acquire(model_path_).has_value());
  EXPECT_TRUE(cache.holds_model());
  *offset = 1'000;
  // The new watchdog counts from the use at 599 s, so 1,000 s is 401 s unused.
  EXPECT_TRUE(wait_until_freed());
}

// An 11-byte text file passes the presence check, though model_file_ready asks for 1,000,001
// bytes, and fails only at load with the "Couldn't load the model: " text; a failed load leaves
// the cache empty.
TEST_F(SpeechClipTest, a_broken_model_file_gives_the_load_failure_text) {
  std::ofstream(model_path_) << "not a model";
  SpeechModelCache cache;
  const auto text = recognize_speech_clip(std::vector<float>(16'000, 0.0F), "en", job_, cache);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error(), "Couldn't load the model: The file is not a Whisper model");
  EXPECT_FALSE(cache.holds_model());
}

}  // namespace
}  // namespace ardevo
