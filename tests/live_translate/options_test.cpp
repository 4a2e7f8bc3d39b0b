/*
 * Tests how translation options are read and sanitised. Source language tags are reduced to a
 * lowercase primary tag, or to zh-hant and zh-hans for Chinese scripts, and anything else is
 * dropped. The form is kept only when it is exactly "polite" or "plain". Glossary terms are
 * trimmed and escaped. The JSON reader takes either the object or the array form and refuses a bad
 * value as a whole, with a message naming the expected type.
 */
#include <gtest/gtest.h>

#include "live_translate/translate_options.h"

namespace ardevo {
namespace {

using nlohmann::json;

// Builds options whose only set field is the source language.
TranslateOptions with_source_lang(std::string lang) {
  TranslateOptions options;
  options.source_lang = std::move(lang);
  return options;
}

// Surrounding ASCII, ideographic and no-break spaces are trimmed before the tag is checked. A
// region or script suffix is cut: es-419 becomes es. Full names, private-use tags, non-Latin text
// and blank input all give no source language.
TEST(TranslateOptions, source_language_tags_are_normalised_or_dropped) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"  EN_us  ", "en"},   {"zh_Hant_TW", "zh-hant"}, {"zh-Hans", "zh-hans"},
      {"es-419", "es"},      {"ja", "ja"},              {"\u3000fr\u00a0", "fr"},
      {"english", std::nullopt}, {"x-klingon", std::nullopt}, {"日本", std::nullopt},
      {"", std::nullopt},    {"   ", std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(sanitize_translate_options(with_source_lang(input)).source_lang, expected) << input;
  }
}

// The match is case-sensitive and leading space is not trimmed first.
TEST(TranslateOptions, form_is_kept_only_when_exact) {
  for (const auto& [input, kept] : std::vector<std::pair<std::string, bool>>{
           {"polite", true}, {"plain", true}, {"Polite", false}, {" polite", false}, {"", false}}) {
    TranslateOptions options;
    options.form = input;
    EXPECT_EQ(sanitize_translate_options(options).form.has_value(), kept) << input;
  }
}

// Blank terms are dropped before the limit of 200 is applied. With 250 terms and term 4 blank, 249
// remain, so the 200th kept term is "term200". "<|plamo:" gets a space after "<|" in both source
// and target. Ideographic space is trimmed like other whitespace.
TEST(TranslateOptions, glossary_is_trimmed_escaped_and_limited_to_200_terms) {
  TranslateOptions options;
  for (int i = 0; i < 250; ++i) {
    options.glossary.push_back({i == 4 ? "   " : " term" + std::to_string(i) + "\t", "訳"});
  }
  options.glossary[0] = {"a<|plamo:tag|>", "\u3000b<|plamo:x"};
  const auto glossary = sanitize_translate_options(options).glossary;
  ASSERT_EQ(glossary.size(), 200u);
  EXPECT_EQ(glossary[0], (GlossaryTerm{"a<| plamo:tag|>", "b<| plamo:x"}));
  EXPECT_EQ(glossary[4].source, "term5");  // the blank 5th term is dropped
  EXPECT_EQ(glossary[199].source, "term200");
}

// In object form, null for form or sourceLang is accepted and unknown keys such as "mode" are
// ignored. The array form allows at most 4 elements, in the order form, glossary, easy,
// sourceLang. A glossary term may itself be a 2-element array.
TEST(TranslateOptions, reader_accepts_the_record_and_refuses_bad_values_whole) {
  struct Case {
    const char* input;
    std::optional<std::string> complaint;  // none: accepted
  };
  const std::vector<Case> cases = {
      {R"({"form":null,"sourceLang":null,"mode":"x"})", std::nullopt},
      {R"(["polite",[{"source":"a","target":"b"}],true])", std::nullopt},
      {R"(["polite",[],true,"en","extra"])",
       "invalid length 5, expected struct TranslateOptions with at most 4 elements"},
      {R"("polite")", "invalid type: string \"polite\", expected struct TranslateOptions"},
      {R"({"form":1})", "invalid type: integer `1`, expected a string"},
      {R"({"glossary":null})", "invalid type: null, expected a sequence"},
      {R"({"glossary":{"source":"a","target":"b"}})", "invalid type: map, expected a sequence"},
      {R"({"easy":null})", "invalid type: null, expected a boolean"},
      {R"({"glossary":[{"source":"a"}]})", "missing field `target`"},
      {R"({"glossary":[{"source":"a","target":"b"},3]})",
       "invalid type: integer `3`, expected struct GlossaryTerm"},
      {R"({"glossary":[["a","b","c"]]})",
       "invalid length 3, expected struct GlossaryTerm with 2 elements"},
  };
  for (const auto& c : cases) {
    const auto read = read_translate_options(json::parse(c.input));
    if (c.complaint) {
      ASSERT_FALSE(read) << c.input;
      EXPECT_EQ(read.error(), *c.complaint) << c.input;
    } else {
      EXPECT_TRUE(read) << c.input << ": " << read.error();
    }
  }
  // The array form reads into the same struct as the object form. Writing it back with
  // translate_options_json and reading it again gives the same value.
  const auto array_form = read_translate_options(json::parse(R"(["plain",[["s","t"]],true,"de"])"));
  ASSERT_TRUE(array_form);
  EXPECT_EQ(*array_form, (TranslateOptions{"plain", {{"s", "t"}}, true, "de"}));
  EXPECT_EQ(read_translate_options(translate_options_json(*array_form)), array_form);
}

}  // namespace
}  // namespace ardevo
