// English word lookup in the public dictionary service, with a process-wide
// cache so that a word is fetched once per run.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ardevo {

inline constexpr std::string_view DICTIONARY_API_BASE = "https://api.dictionaryapi.dev";
inline constexpr std::size_t DICTIONARY_CACHE_LIMIT = 300;
inline constexpr std::size_t DICTIONARY_MAX_DEFINITIONS = 4;
inline constexpr std::size_t DICTIONARY_MAX_WORD_BYTES = 40;
inline constexpr std::chrono::seconds DICTIONARY_TIME_LIMIT{10};
inline constexpr std::string_view DICTIONARY_USER_AGENT = "Ardevo";

struct DictionaryService {
  std::string base_url{DICTIONARY_API_BASE};
  std::string ca_file;  // empty: the system's authorities
  std::chrono::milliseconds time_limit = DICTIONARY_TIME_LIMIT;
};

// The word as looked up: trimmed, cut to its first and last ASCII letter,
// lower-cased; fails with "Choose an English word" when nothing usable is left.
std::expected<std::string, std::string> normalize_english_word(std::string_view text);

// The DictionaryEntry {word, phonetic, definitions} read from the service's
// JSON answer.
nlohmann::ordered_json dictionary_entry_from(std::string_view word, const nlohmann::json& answer);

// Normalised word -> DictionaryEntry, emptied in one go when full.
class DictionaryCache {
 public:
  std::optional<nlohmann::ordered_json> find(const std::string& word) const;
  void store(const std::string& word, nlohmann::ordered_json entry);
  std::size_t size() const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, nlohmann::ordered_json, std::less<>> entries_;
};

// The process-wide cache.
DictionaryCache& dictionary_cache();

std::expected<nlohmann::ordered_json, std::string> lookup_english_word(
    std::string_view text, DictionaryCache& cache, const DictionaryService& service);

}  // namespace ardevo
