/*
 * Tests that truncate_chars counts UTF-8 characters rather than bytes.
 */
#include "core/utf8_text.h"

#include <gtest/gtest.h>

namespace ardevo {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(TruncateChars, counts_characters_not_bytes) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  // Text over the limit keeps limit minus one characters plus "…", so "abc" at 2 becomes "a…".
  // Each あ is three bytes, so 2000 of them pass only when characters are counted.
  const Case cases[] = {
      {repeat("a", 2000), 2000, repeat("a", 2000)},
      {repeat("a", 2001), 2000, repeat("a", 1999) + "…"},
      {repeat("あ", 2000), 2000, repeat("あ", 2000)},
      {repeat("あ", 2001), 2000, repeat("あ", 1999) + "…"},
      {"", 200, ""},
      {"abc", 2, "a…"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(truncate_chars(c.text, c.limit), c.expected) << c.text.size();
  }
}

}  // namespace
}  // namespace ardevo
