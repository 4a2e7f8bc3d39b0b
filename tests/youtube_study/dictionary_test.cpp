/*
 * Covers the dictionary pieces that need no working network: how typed text is normalised into a
 * word, how a service answer is flattened into an entry, when the cache is emptied, and a lookup
 * that a cache hit answers without going out.
 */
#include "youtube_study/dictionary.h"

#include <gtest/gtest.h>

namespace ardevo {
namespace {

TEST(EnglishWordLookup, words_are_trimmed_cut_to_letters_and_lower_cased) {
  // Outer whitespace and punctuation are cut, letters are lower-cased, and apostrophes and hyphens
  // inside a word stay; a trailing digit or trailing non-ASCII bytes are cut off, as with "x2" and
  // the bytes after "caf".
  const std::pair<const char*, const char*> accepted[] = {
      {"  Hello!  ", "hello"},
      {"\xE2\x80\x9CWorld\xE2\x80\x9D", "world"},  // typographic quotes
      {"don't", "don't"},
      {"well-known", "well-known"},
      {"it's", "it's"},
      {"caf\xC3\xA9", "caf"},
      {"x2", "x"},
      {"\xE3\x80\x80word\xE3\x80\x80", "word"},
      {"(Quote).", "quote"},
  };
  for (const auto& [typed, word] : accepted) {
    auto normalised = normalize_english_word(typed);
    ASSERT_TRUE(normalised) << typed;
    EXPECT_EQ(*normalised, word);
  }
  const std::string forty_one(41, 'a');
  // Refused: non-ASCII bytes or a digit inside the word, an inner space, no letters at all, more
  // than 40 characters, and empty or blank input.
  const std::string refused[] = {"na\xC3\xAFve", "New York", "a2b", forty_one, "123", "", "   "};
  for (const auto& typed : refused) {
    auto normalised = normalize_english_word(typed);
    ASSERT_FALSE(normalised) << typed;
    EXPECT_EQ(normalised.error(), "Choose an English word");
  }
  // Forty letters is accepted, one below the refused forty-one.
  EXPECT_TRUE(normalize_english_word(std::string(40, 'a')));
}

TEST(EnglishWordLookup, entry_takes_the_first_phonetic_and_four_definitions_in_order) {
  const auto answer = nlohmann::json::parse(R"([
    {"phonetic": "", "phonetics": [{"text": "/skip/"}],
     "meanings": [{"partOfSpeech": "noun", "definitions": [
        {"definition": "one", "example": "ex one"},
        {"example": "no definition"},
        {"definition": "two", "example": ""}]}]},
    {"phonetics": [{"audio": "x"}, {"text": "/second/"}],
     "meanings": [{"definitions": [{"definition": "three"}]},
                  "not an object",
                  {"partOfSpeech": "verb", "definitions": [
                     {"definition": "four"}, {"definition": "five"}]}]}
  ])");
  // Definitions are gathered across entries in order: one with no definition text and the
  // non-object meaning are skipped, a missing part of speech becomes "", a missing example becomes
  // null, and "five" is dropped because it would be the fifth.
  const auto entry = dictionary_entry_from("word", answer);
  EXPECT_EQ(entry.dump(),
            R"({"word":"word","phonetic":"/second/","definitions":[)"
            R"({"partOfSpeech":"noun","definition":"one","example":"ex one"},)"
            R"({"partOfSpeech":"noun","definition":"two","example":""},)"
            R"({"partOfSpeech":"","definition":"three","example":null},)"
            R"({"partOfSpeech":"verb","definition":"four","example":null}]})");
}

TEST(EnglishWordLookup, answers_without_entries_give_an_empty_entry) {
  // Neither non-array answers nor entries without usable meanings produce definitions, and the
  // phonetic stays null.
  for (const char* text : {"{}", "[]", "null", R"([{"meanings": 3}])", R"(["x", 1])"}) {
    EXPECT_EQ(dictionary_entry_from("w", nlohmann::json::parse(text)).dump(),
              R"({"word":"w","phonetic":null,"definitions":[]})")
        << text;
  }
}

TEST(EnglishWordLookup, a_full_cache_is_emptied_before_the_next_new_word) {
  DictionaryCache cache;
  for (int i = 0; i < 300; ++i) cache.store("w" + std::to_string(i), {{"n", i}});
  EXPECT_EQ(cache.size(), 300u);
  ASSERT_TRUE(cache.find("w299"));
  // A new word arriving at a full cache of 300 empties it first, so only the new word remains.
  cache.store("another", {{"n", -1}});
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_FALSE(cache.find("w0"));
  EXPECT_TRUE(cache.find("another"));
  // Storing a word that is already present replaces its value.
  cache.store("another", {{"n", -2}});
  EXPECT_EQ((*cache.find("another"))["n"], -2);
}

TEST(EnglishWordLookup, a_cached_word_is_answered_without_a_request) {
  DictionaryCache cache;
  cache.store("hello", dictionary_entry_from("hello", nullptr));
  // Nothing listens at this address: any request would fail.
  DictionaryService nowhere{"https://127.0.0.1:1", "", std::chrono::milliseconds(500)};
  // The cache key is the normalised word, so the padded, capitalised input finds the stored
  // "hello".
  auto entry = lookup_english_word(" Hello! ", cache, nowhere);
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ((*entry)["word"], "hello");
  auto missing = lookup_english_word("other", cache, nowhere);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Couldn't reach the dictionary: ")) << missing.error();
  // A failed fetch leaves nothing in the cache.
  EXPECT_FALSE(cache.find("other"));
}

}  // namespace
}  // namespace ardevo
