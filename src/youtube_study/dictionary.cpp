/*
 * Looks up an English word. The text is normalised and checked against the cache; if absent, it is
 * fetched over https with libcurl. The JSON answer is reduced to the word, one phonetic and at
 * most four definitions. Both real answers and not-found answers (status 404) are stored in the
 * cache, so a repeated miss costs no request. Other failures come back as message text and are not
 * cached. The cache guards its map with its own mutex and empties the whole map once it is full.
 */
#include "youtube_study/dictionary.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/ascii.h"
#include "core/json_depth.h"
#include "core/utf8_text.h"
#include "youtube_study/messages.h"

namespace ardevo {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Returns null both when the value is not an object and when the key is absent, so a caller tests
// one pointer instead of checking the JSON type first.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// The phonetic an entry decides: a text, nothing for this entry (empty text),
// or no decision (look further).
enum class PhoneticStep { found, none, undecided };

// Only the first `phonetics` item that has a string text decides. Example: {"phonetic":""} gives
// none and ignores `phonetics` entirely. {"phonetics":[{"audio":"x"},{"text":"/a/"}]} skips the
// first item and gives found with "/a/".
PhoneticStep entry_phonetic(const nlohmann::json& entry, std::string& phonetic) {
  if (const auto* direct = member(entry, "phonetic"); direct && direct->is_string()) {
    phonetic = direct->get<std::string>();
    return phonetic.empty() ? PhoneticStep::none : PhoneticStep::found;
  }
  const auto* list = member(entry, "phonetics");
  if (!list || !list->is_array()) return PhoneticStep::undecided;
  for (const auto& item : *list) {
    const auto* text = member(item, "text");
    if (!text || !text->is_string()) continue;
    phonetic = text->get<std::string>();
    return phonetic.empty() ? PhoneticStep::none : PhoneticStep::found;
  }
  return PhoneticStep::undecided;
}

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// This is libcurl's write callback. It appends each chunk to the string given as WRITEDATA and
// reports every byte as taken; reporting fewer would make libcurl abort the transfer.
size_t collect_body(char* data, size_t size, size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

struct HttpAnswer {
  long status = 0;
  std::string body;
};

struct HttpFailure {
  bool client_setup = false;  // the client could not be made
  long status = 0;            // set for answers of status 400 and above
  std::string text;
};

// With CURLOPT_FAILONERROR, a status of 400 or above ends the transfer with
// CURLE_HTTP_RETURNED_ERROR. Only that case keeps the status. Transport failures report status 0,
// and a client that cannot be created sets client_setup.
std::expected<HttpAnswer, HttpFailure> get_text(const std::string& url,
                                                const DictionaryService& service) {
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy) return std::unexpected(HttpFailure{true, 0, "cannot create the HTTP client"});
  // libcurl writes its detailed message into this buffer during the transfer. Starting it zeroed
  // lets the failure path tell whether anything was written; if not, it falls back to
  // curl_easy_strerror.
  char error[CURL_ERROR_SIZE] = {};
  HttpAnswer answer;
  // CURLOPT_USERAGENT needs a NUL-terminated string, which a string_view does not promise, so the
  // agent is copied into a std::string first.
  const std::string agent(DICTIONARY_USER_AGENT);
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
  // Only https is permitted, so a base_url with another scheme fails inside curl_easy_perform and
  // is reported as unreachable.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(service.time_limit.count()));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &answer.body);
  if (!service.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, service.ca_file.c_str());
  const CURLcode code = curl_easy_perform(e);
  // The status is read even when the transfer fails, so an HTTP error can still report it.
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &answer.status);
  if (code == CURLE_OK) return answer;
  std::string text = error[0] ? error : curl_easy_strerror(code);
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    return std::unexpected(HttpFailure{false, answer.status, std::move(text)});
  }
  return std::unexpected(HttpFailure{false, 0, std::move(text)});
}

}  // namespace

// Examples: "(Don't)" is cut to "Don't" and becomes "don't". "well-known" passes. "New York" fails
// at the space. A text with no ASCII letter, or more than 40 bytes after cutting, also fails.
std::expected<std::string, std::string> normalize_english_word(std::string_view text) {
  std::string_view word = trim_unicode_whitespace(text);
  const auto first = std::find_if(word.begin(), word.end(), is_ascii_letter);
  const auto last = std::find_if(word.rbegin(), word.rend(), is_ascii_letter);
  if (first == word.end()) return std::unexpected(youtube_study_messages::text(youtube_study_messages::CHOOSE_ENGLISH_WORD));
  // last.base() points one past the last letter, so the view runs from the first letter through
  // the last letter inclusive.
  word = std::string_view(first, last.base());
  const std::string lower = lower_ascii(word);
  if (lower.size() > DICTIONARY_MAX_WORD_BYTES) {
    return std::unexpected(youtube_study_messages::text(youtube_study_messages::CHOOSE_ENGLISH_WORD));
  }
  for (const char c : lower) {
    if (!((c >= 'a' && c <= 'z') || c == '-' || c == '\'')) {
      return std::unexpected(youtube_study_messages::text(youtube_study_messages::CHOOSE_ENGLISH_WORD));
    }
  }
  return lower;
}

// The phonetic comes from the first entry that yields a non-empty text; none and undecided both
// leave the search open for later entries. Definitions are gathered across all entries and
// meanings in order until four are held, and the goto leaves all three loops at once. A non-array
// answer, such as the null passed for a 404, gives a null phonetic and no definitions.
nlohmann::ordered_json dictionary_entry_from(std::string_view word, const nlohmann::json& answer) {
  nlohmann::ordered_json phonetic = nullptr;
  nlohmann::ordered_json definitions = nlohmann::ordered_json::array();
  bool phonetic_decided = false;
  if (answer.is_array()) {
    for (const auto& entry : answer) {
      if (!phonetic_decided) {
        std::string text;
        const PhoneticStep step = entry_phonetic(entry, text);
        if (step == PhoneticStep::found) {
          phonetic = text;
          phonetic_decided = true;
        }
      }
      const auto* meanings = member(entry, "meanings");
      if (!meanings || !meanings->is_array()) continue;
      for (const auto& meaning : *meanings) {
        if (!meaning.is_object()) continue;
        const auto* part = member(meaning, "partOfSpeech");
        // A missing or non-string partOfSpeech becomes an empty string rather than skipping the
        // definition.
        const std::string part_of_speech = part && part->is_string() ? part->get<std::string>() : "";
        const auto* list = member(meaning, "definitions");
        if (!list || !list->is_array()) continue;
        for (const auto& item : *list) {
          if (definitions.size() >= DICTIONARY_MAX_DEFINITIONS) goto done;
          const auto* definition = member(item, "definition");
          // Items without a string definition are skipped and do not count toward the limit of
          // four.
          if (!definition || !definition->is_string()) continue;
          const auto* example = member(item, "example");
          nlohmann::ordered_json one;
          one["partOfSpeech"] = part_of_speech;
          one["definition"] = definition->get<std::string>();
          one["example"] = example && example->is_string() ? nlohmann::ordered_json(*example)
                                                            : nlohmann::ordered_json(nullptr);
          definitions.push_back(std::move(one));
        }
      }
    }
  }
done:
  nlohmann::ordered_json entry;
  entry["word"] = std::string(word);
  entry["phonetic"] = std::move(phonetic);
  entry["definitions"] = std::move(definitions);
  return entry;
}

// Returns a copy taken under the lock, so the caller holds nothing that a later store could clear.
std::optional<nlohmann::ordered_json> DictionaryCache::find(const std::string& word) const {
  std::scoped_lock guard(lock_);
  const auto found = entries_.find(word);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

void DictionaryCache::store(const std::string& word, nlohmann::ordered_json entry) {
  std::scoped_lock guard(lock_);
  // When the map holds 300 entries, it is emptied before the insert, so it never holds more than
  // 300 and the new word always survives. insert_or_assign replaces the entry of a word that is
  // already stored.
  if (entries_.size() >= DICTIONARY_CACHE_LIMIT) entries_.clear();
  entries_.insert_or_assign(word, std::move(entry));
}

std::size_t DictionaryCache::size() const {
  std::scoped_lock guard(lock_);
  return entries_.size();
}

// This function-local static is created on first use, and the language makes that first
// initialisation thread-safe.
DictionaryCache& dictionary_cache() {
  static DictionaryCache cache;
  return cache;
}

std::expected<nlohmann::ordered_json, std::string> lookup_english_word(
    std::string_view text, DictionaryCache& cache, const DictionaryService& service) {
  auto word = normalize_english_word(text);
  if (!word) return std::unexpected(word.error());
  // A hit, including a cached not-found entry, answers without any network request.
  if (auto cached = cache.find(*word)) return *cached;

  // Trailing slashes are stripped, so a base ending in one or more slashes still yields exactly
  // one slash before the API path.
  std::string base = service.base_url;
  while (base.ends_with('/')) base.pop_back();
  auto answer = get_text(base + "/api/v2/entries/en/" + *word, service);
  nlohmann::ordered_json entry;
  if (!answer) {
    const HttpFailure& failure = answer.error();
    // A client that could not be created returns its raw text, without the unreachable or
    // unreadable prefix.
    if (failure.client_setup) return std::unexpected(failure.text);
    // 404 means the service knows no such word. It is answered and cached as an entry with a null
    // phonetic and no definitions.
    if (failure.status == 404) {
      entry = dictionary_entry_from(*word, nullptr);
    } else if (failure.status >= 400 && failure.status <= 599) {
      return std::unexpected(youtube_study_messages::text(youtube_study_messages::DICTIONARY_UNREADABLE, failure.text));
    } else {
      return std::unexpected(youtube_study_messages::text(youtube_study_messages::DICTIONARY_UNREACHABLE, failure.text));
    }
  } else {
    const auto parsed = parse_outside_json(answer->body);
    if (!parsed) return std::unexpected(parsed.error());
    entry = dictionary_entry_from(*word, *parsed);
  }
  cache.store(*word, entry);
  return entry;
}

}  // namespace ardevo
