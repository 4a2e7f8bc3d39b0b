// The English word lookup: an answer from the process-wide cache against a
// full request to a local HTTPS stand-in of the dictionary (new client, TLS
// handshake, JSON reading) for a word not cached yet.
#include <benchmark/benchmark.h>

#include "fakes/tls_json_server.h"
#include "support/temp_dir.h"
#include "youtube_study/dictionary.h"

namespace {

using namespace ardevo;

constexpr const char* HELLO = R"([{"word":"hello","phonetic":"/h/","meanings":[
  {"partOfSpeech":"noun","definitions":[{"definition":"a greeting","example":"hello!"},
  {"definition":"an expression of surprise"}]}]}])";

struct LocalDictionary {
  testing::TempDir folder;
  testing::TlsJsonServer server{folder.path()};
  DictionaryService service{server.base_url(), server.authority_file().string(), DICTIONARY_TIME_LIMIT};
  LocalDictionary() { server.serve("/api/v2/entries/en/hello", {200, HELLO}); }
};

LocalDictionary& local_dictionary() {
  static LocalDictionary dictionary;
  return dictionary;
}

void lookup_cache_hit(benchmark::State& state) {
  auto& dictionary = local_dictionary();
  DictionaryCache cache;
  if (!lookup_english_word("hello", cache, dictionary.service)) state.SkipWithError("first lookup failed");
  for (auto _ : state) benchmark::DoNotOptimize(lookup_english_word(" Hello! ", cache, dictionary.service));
}
BENCHMARK(lookup_cache_hit);

void lookup_cache_miss(benchmark::State& state) {
  auto& dictionary = local_dictionary();
  for (auto _ : state) {
    DictionaryCache cache;
    auto entry = lookup_english_word("hello", cache, dictionary.service);
    if (!entry) state.SkipWithError(entry.error().c_str());
    benchmark::DoNotOptimize(entry);
  }
}
BENCHMARK(lookup_cache_miss)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
