/*
 * Tests how the interface language is chosen and how failure messages are built.
 * english_for_languages decides from a list of preferred language names. UiLanguageOnce runs its
 * reader a single time even when several threads ask together. with_cause appends the underlying
 * error after a colon.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/messages.h"
#include "core/ui_language.h"

namespace ardevo {
namespace {

struct LanguageCase {
  std::vector<std::string> names;
  bool english;
};

// The cases show that only the first usable name decides: the empty and ill-formed pieces are
// skipped, an empty list means English, and "JA", "Ja-jp" and "jam" all count as Japanese.
TEST(MessageLanguage, FirstPreferredLanguageDecides) {
  const std::vector<LanguageCase> cases = {
      {{"ja_JP.UTF-8"}, false},
      {{"ja-JP"}, false},
      {{"JA"}, false},
      {{"Ja-jp"}, false},
      {{"jam"}, false},
      {{"en_US.UTF-8", "ja_JP.UTF-8"}, true},
      {{"en-US", "ja-JP"}, true},
      {{}, true},
      {{"", "ja"}, false},            // empty pieces are skipped
      {{"j\xff", "ja"}, false},       // ill-formed names are skipped
      {{"\xef\xbc\xaa\xef\xbc\xa1"}, true},  // full-width JA lower-cases to full-width ja, not "ja"
      {{"de_DE"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(english_for_languages(c.names), c.english)
        << (c.names.empty() ? "<empty>" : c.names.front());
  }
}

TEST(MessageLanguage, IsDecidedOnceEvenWhenThreadsAskTogether) {
  std::atomic<int> reads{0};
  // The reader sleeps 20 ms so that all eight threads overlap inside it, and reads proves it still
  // ran once.
  UiLanguageOnce decision([&reads] {
    ++reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::vector<std::string>{"ja_JP"};
  });
  std::vector<std::thread> threads;
  // -1 marks a thread that never stored an answer, and it would fail the later check for 0.
  std::vector<int> answers(8, -1);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] { answers[i] = decision.english() ? 1 : 0; });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(reads.load(), 1);
  for (int answer : answers) EXPECT_EQ(answer, 0);
}

TEST(MessageLanguage, FailuresKeepTheOperationTextAndTheUnderlyingErrorUnchanged) {
  EXPECT_EQ(with_cause("別窓を開けませんでした", "no display"), "別窓を開けませんでした: no display");
  EXPECT_EQ(with_cause("Couldn't open a new window", "E: x"), "Couldn't open a new window: E: x");
}

}  // namespace
}  // namespace ardevo
