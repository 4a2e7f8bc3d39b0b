/*
 * Checks that text is normalised before translation and that the last translation pairs are kept
 * as context. Spoken fractions after a whole number become decimals, and fillers at the edges are
 * removed. The context keeps at most three pairs, drops pairs with an empty translation, and
 * stores sources in their normalised form.
 */
#include <gtest/gtest.h>

#include "live_translate/chat_request.h"
#include "live_translate/translate_commands.h"

namespace ardevo {
namespace {

// Fractions fold into decimals only in the shapes listed. They fold after a whole number joined by
// a lowercase "and" or a hyphen, or alone before "percent" or "%". A whole part of 4294967295
// still folds, but 4294967296 is left as it is. A leading minus is not folded. Spaces, including
// ideographic and no-break spaces, are collapsed and trimmed.
TEST(NormalizeTranslationText, fillers_and_spoken_fractions) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"um, it rose 3 and 1/2 percent.", "it rose 3.5 percent."},
      {"about 2-3/4, maybe", "about 2.75, maybe"},
      {"1/2 PERCENT", "0.5 PERCENT"},
      {"3/4%.", "0.75%."},
      {"add 1/2 cup", "add 1/2 cup"},
      {"3 And 1/2", "3 And 1/2"},
      {"3, and 1/2", "3, and 1/2"},
      {"3 and 1/2%", "3 and 0.5%"},
      {"Hmm, 1/2", "1/2"},
      {"hmm 1/2% ", "0.5%"},
      {"4294967295 and 3/4", "4294967295.75"},
      {"4294967296 and 3/4", "4294967296 and 3/4"},
      {"+007 and 1/4!", "7.25!"},
      {"-1/2", "-1/2"},
      {"Um um, Hmm, UM hMM hmm. umm , uh", "UM hMM hmm. umm ,"},
      {"  a\u3000\u00a0b\n", "a b"},
      {"um", ""},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(normalize_translation_text(input), expected) << input;
  }
}

TEST(NormalizeTranslationText, decimals_and_trailing_punctuation) {
  EXPECT_EQ(format_decimal(2.5), "2.5");
  EXPECT_EQ(format_decimal(3.0), "3");
  EXPECT_EQ(split_trailing_punctuation("word?!."), (std::pair<std::string, std::string>{"word", "?!."}));
  EXPECT_EQ(split_trailing_punctuation("..."), (std::pair<std::string, std::string>{"", "..."}));
}

// The pair with an empty translation is skipped. The oldest pair falls out once there are more
// than three. "4 and 1/2" is stored as "4.5".
TEST(ContextPairs, last_three_non_empty_pairs_with_normalised_sources) {
  std::vector<ContextPair> pairs;
  remember_translation_pair(pairs, "um one", "一");
  remember_translation_pair(pairs, "skipped", "");
  remember_translation_pair(pairs, "two", "二");
  remember_translation_pair(pairs, "three", "三");
  remember_translation_pair(pairs, "4 and 1/2", "四");
  const std::vector<ContextPair> expected = {{"two", "二"}, {"three", "三"}, {"4.5", "四"}};
  EXPECT_EQ(pairs, expected);
}

}  // namespace
}  // namespace ardevo
