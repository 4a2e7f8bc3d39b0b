/*
 * Checks two transcript helpers. The language check hands an accepted code back unchanged and
 * refuses anything else with one fixed message. The runtime folder lookup builds its path under
 * XDG_DATA_HOME, creates the folder, gives the same path on later calls, and reports a failure to
 * create it as text.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "transcript/transcript.h"
#include "whisper_fixture.h"

namespace ardevo {
namespace {

TEST(TranscriptLanguage, only_the_nine_exact_codes_are_accepted) {
  // Each of the nine codes comes back exactly as given.
  for (const char* code : {"en", "ko", "es", "de", "fr", "it", "pt", "ja", "zh"}) {
    EXPECT_EQ(check_transcript_language(code), code);
  }
  // Case, a region suffix, the empty string, three letters and one letter are all refused, so the
  // match is exact and not a prefix.
  for (const char* code : {"EN", "en-US", "", "eng", "xx", "e"}) {
    SCOPED_TRACE(code);
    const auto refused = check_transcript_language(code);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              "Only English, Korean, Spanish, German, French, Italian, Portuguese, Japanese, and "
              "Chinese are supported");
  }
}

TEST(WhisperRuntimeDir, is_created_on_first_use_and_the_same_afterwards) {
  const auto data = testing::fixture_dir() / "runtime-data";
  // The last argument 1 overwrites any value already set, and the variable stays set for the rest
  // of the process.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  const auto first = whisper_runtime_dir();
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, data / "com.tovaro.velparo.free" / "whisper");
  EXPECT_TRUE(std::filesystem::is_directory(*first));
  EXPECT_EQ(whisper_runtime_dir(), first);

  // A file where the application folder should be.
  const auto blocked = testing::fixture_dir() / "blocked-data";
  std::filesystem::create_directories(blocked);
  // A plain file where the application folder belongs makes the folder's creation fail.
  std::ofstream(blocked / "com.tovaro.velparo.free") << "x";
  setenv("XDG_DATA_HOME", blocked.c_str(), 1);
  const auto refused = whisper_runtime_dir();
  ASSERT_FALSE(refused.has_value());
  // rfind with position 0 can only match at the start, so this is a prefix check that leaves the
  // OS's reason after the fixed text free.
  EXPECT_EQ(refused.error().rfind("Couldn't create the runtime folder: ", 0), 0u) << refused.error();
}

}  // namespace
}  // namespace ardevo
