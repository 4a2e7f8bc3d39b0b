// The word lookup against a local HTTPS stand-in of the dictionary service:
// answers, "not found", failures with their messages, and the cache.
#include <gtest/gtest.h>

#include "core/call_harness.h"
#include "fakes/tls_json_server.h"
#include "support/temp_dir.h"
#include "youtube_study/dictionary.h"
#include "youtube_study/youtube_study.h"

namespace ardevo {
namespace {

using testing::TempDir;
using testing::TlsJsonServer;
using testing::TlsRoute;

// One entry with a phonetic and a single noun definition, in the array form the service returns;
// the tests expect it flattened into word, phonetic and a list of definitions.
constexpr const char* HELLO = R"([{"word":"hello","phonetic":"/h/","meanings":[
  {"partOfSpeech":"noun","definitions":[{"definition":"a greeting","example":"hello!"}]}]}])";

class DictionaryServiceTest : public ::testing::Test {
 protected:
  // Members are constructed in declaration order: the folder must exist before the server writes
  // into it, and the server must exist before the service reads its address and authority file.
  TempDir folder;
  TlsJsonServer server{folder.path()};
  DictionaryService service{server.base_url() + "/", server.authority_file().string(),
                            std::chrono::milliseconds(5000)};
  DictionaryCache cache;

  // Counts the requests the server saw for one exact target, so a test can tell a cached answer
  // from a fetched one.
  std::size_t requests_for(const std::string& target) const {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.target == target ? 1 : 0;
    return count;
  }
};

TEST_F(DictionaryServiceTest, a_word_is_fetched_once_and_then_answered_from_the_cache) {
  server.serve("/api/v2/entries/en/hello", {200, HELLO});
  for (int round = 0; round < 2; ++round) {
    // The typed text is trimmed, loses its exclamation mark and is lower-cased before the lookup,
    // so it matches the served path for "hello".
    auto entry = lookup_english_word("  Hello! ", cache, service);
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(entry->dump(),
              R"({"word":"hello","phonetic":"/h/","definitions":[)"
              R"({"partOfSpeech":"noun","definition":"a greeting","example":"hello!"}]})");
  }
  // Two lookups made only one request, so the second round was answered from the cache.
  EXPECT_EQ(requests_for("/api/v2/entries/en/hello"), 1u);
  EXPECT_EQ(server.requests().front().user_agent, "Ardevo");
}

// As the page receives it: word, phonetic, definitions, and in each
// definition its part of speech, text and example.
TEST_F(DictionaryServiceTest, the_command_answers_the_entry_with_its_keys_in_order) {
  server.serve("/api/v2/entries/en/hello", {200, HELLO});
  testing::CallHarness harness;
  // Only the dictionary service is supplied; the other argument is default-constructed.
  register_youtube_study_commands(harness.registry, {}, {service});
  const auto answer = harness.call_json("lookup_english_word", R"({"word": "Hello"})");
  ASSERT_TRUE(answer);
  // The kind is checked first, so a non-JSON answer prints its text as the failure message.
  ASSERT_EQ(answer->kind, Answer::Kind::json) << answer->text;
  EXPECT_EQ(answer->text, R"({"word":"hello","phonetic":"/h/","definitions":[)"
                          R"({"partOfSpeech":"noun","definition":"a greeting","example":"hello!"}]})");
}

TEST_F(DictionaryServiceTest, not_found_is_an_empty_entry_and_is_cached_too) {
  // No route is served for this word, yet the lookup succeeds with an empty entry, and that empty
  // answer is cached just like a real one.
  for (int round = 0; round < 2; ++round) {
    auto entry = lookup_english_word("zzyzx", cache, service);
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(entry->dump(), R"({"word":"zzyzx","phonetic":null,"definitions":[]})");
  }
  EXPECT_EQ(requests_for("/api/v2/entries/en/zzyzx"), 1u);
}

TEST_F(DictionaryServiceTest, failures_carry_their_message_and_leave_no_cache_entry) {
  server.serve("/api/v2/entries/en/broken", {500, "oops"});
  server.serve("/api/v2/entries/en/garbled", {200, "<html>"});
  auto broken = lookup_english_word("broken", cache, service);
  ASSERT_FALSE(broken);
  // A 500 status is reported as a read failure whose message includes the status code.
  EXPECT_TRUE(broken.error().starts_with("Couldn't read the dictionary: ")) << broken.error();
  EXPECT_NE(broken.error().find("500"), std::string::npos) << broken.error();
  auto garbled = lookup_english_word("garbled", cache, service);
  ASSERT_FALSE(garbled);
  // A 200 answer whose body is not JSON fails with a parse message instead of producing an empty
  // entry.
  EXPECT_NE(garbled.error().find("parse"), std::string::npos) << garbled.error();
  EXPECT_FALSE(cache.find("broken"));
  EXPECT_FALSE(cache.find("garbled"));
  // A second ask goes to the service again.
  ASSERT_FALSE(lookup_english_word("broken", cache, service));
  // The first ask and the retry make two requests, because neither failure was stored.
  EXPECT_EQ(requests_for("/api/v2/entries/en/broken"), 2u);
}

TEST_F(DictionaryServiceTest, a_certificate_from_an_unknown_authority_is_refused) {
  // An empty authority file leaves the local server's certificate unknown, so the TLS handshake
  // fails before any request is recorded.
  DictionaryService untrusted{server.base_url(), "", std::chrono::milliseconds(5000)};
  auto entry = lookup_english_word("hello", cache, untrusted);
  ASSERT_FALSE(entry);
  EXPECT_TRUE(entry.error().starts_with("Couldn't reach the dictionary: ")) << entry.error();
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(DictionaryServiceTest, the_three_hundred_and_first_word_empties_the_cache_first) {
  for (int i = 0; i < 300; ++i) {
    std::string word = "w";
    // Builds distinct all-letter words by writing i in base 26, least significant letter first,
    // after "w": 0 gives "wa", 1 gives "wb" and 26 gives "wab". The size check makes zero produce
    // one letter.
    for (int n = i; n > 0 || word.size() == 1; n /= 26) word += static_cast<char>('a' + n % 26);
    ASSERT_TRUE(lookup_english_word(word, cache, service)) << word;
  }
  EXPECT_EQ(cache.size(), 300u);
  ASSERT_TRUE(lookup_english_word("another", cache, service));
  // The 301st new word empties all 300 entries and is then stored alone; it still costs one
  // request, for 301 in all.
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(cache.find("another"));
  EXPECT_EQ(server.requests().size(), 301u);
}

}  // namespace
}  // namespace ardevo
