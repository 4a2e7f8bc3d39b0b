// What the program adds to translations against the real llama-server (built
// for the tests, with the generated model), same server, same run:
//   translate_texts of 20 short texts (engine already running)
//   vs  the same 20 chat requests, built here, posted straight to the server
//       with libcurl on one keep-alive connection.
// The two sides alternate within each round, which goes first alternating
// too; the medians over the rounds and their ratio are printed.
// The server binds the fixed port 17960: run inside a private network
// namespace (unshare -n sh -c 'ip link set lo up && build/bench/bench_translate_real_server').
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "core/shared_states.h"
#include "fakes/recording_shell.h"
#include "live_translate/live_translate.h"
#include "support/command_call.h"
#include "support/real_engine.h"
#include "support/temp_dir.h"

using namespace ardevo;
using nlohmann::json;

namespace {

constexpr int TEXTS = 20;
constexpr int ROUNDS = 41;
constexpr std::size_t CONTEXT_PAIRS = 3;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bench_translate_real_server: %s\n", why.c_str());
  std::exit(1);
}

double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<std::string> short_texts() {
  std::vector<std::string> texts;
  for (int i = 0; i < TEXTS; ++i) texts.push_back("Line " + std::to_string(i) + " of the talk.");
  return texts;
}

// The bodies the program sends for `texts` with no options: each text after
// the last three (text, answer) pairs, every answer being the model's.
std::vector<std::string> chat_bodies(const std::vector<std::string>& texts) {
  std::vector<std::string> bodies;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    json messages = json::array();
    for (std::size_t j = i > CONTEXT_PAIRS ? i - CONTEXT_PAIRS : 0; j < i; ++j) {
      messages.push_back({{"content", texts[j]}, {"role", "user"}});
      messages.push_back({{"content", testing::TEST_MODEL_ANSWER}, {"role", "assistant"}});
    }
    messages.push_back({{"content", texts[i]}, {"role", "user"}});
    bodies.push_back(json{{"cache_prompt", true},
                          {"chat_template_kwargs", {{"source_lang", "en"}, {"target_lang", "ja"}}},
                          {"max_tokens", 384},
                          {"messages", messages},
                          {"temperature", 0}}
                         .dump());
  }
  return bodies;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Posts every body on one connection; each answer must hold the model's.
void post_all(const std::vector<std::string>& bodies) {
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "content-type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, "http://127.0.0.1:17960/v1/chat/completions");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  std::string answer;
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  for (const auto& body : bodies) {
    answer.clear();
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    if (curl_easy_perform(curl) != CURLE_OK) fail("a bare request failed");
    if (answer.find(testing::TEST_MODEL_ANSWER) == std::string::npos) fail("a bare answer: " + answer);
  }
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
}

}  // namespace

int main() {
  const testing::TempDir home;
  const testing::ScopedEnv data_home("XDG_DATA_HOME", home.str());
  const testing::ScopedEnv server_threads(testing::SERVER_THREADS_ENV, testing::SERVER_THREADS);
  testing::make_test_llama_model(home / "model.gguf");
  testing::lay_out_real_engine(home / "com.tovaro.velparo/live-translate", home / "model.gguf");

  CommandRegistry registry;
  register_translate_commands(registry);
  testing::RecordingShell shell;
  SharedStates states;
  const std::vector<std::string> texts = short_texts();
  const json expected(std::vector<std::string>(TEXTS, testing::TEST_MODEL_ANSWER));
  auto call = [&](const std::string& name, const json& args) {
    auto answer = testing::call_registered(registry, name, args.dump(), {shell, states, {}});
    if (!answer) fail(answer.error());
    return json(std::get<nlohmann::ordered_json>(*answer));
  };

  const auto ours = [&] {
    if (call("translate_texts", {{"texts", texts}}) != expected) fail("translate_texts answered otherwise");
  };
  // The part of a call that does not depend on its texts: the installation
  // read, the health probe, the client and the first progress event.
  const auto ours_empty = [&] {
    if (call("translate_texts", {{"texts", json::array()}}) != json::array()) fail("an empty call answered otherwise");
  };
  const auto bodies = chat_bodies(texts);
  const auto bare = [&] { post_all(bodies); };

  call("translate_engine_warmup", json::object());
  ours();
  bare();
  std::vector<double> our_times, bare_times, empty_times;
  for (int round = 0; round < ROUNDS; ++round) {
    if (round % 2 == 0) {
      our_times.push_back(seconds_of(ours));
      bare_times.push_back(seconds_of(bare));
    } else {
      bare_times.push_back(seconds_of(bare));
      our_times.push_back(seconds_of(ours));
    }
    empty_times.push_back(seconds_of(ours_empty));
  }
  const double our_median = median(our_times);
  const double bare_median = median(bare_times);
  std::printf("translate_texts of %d short texts against llama-server, %d rounds interleaved (medians): "
              "ours %.1f ms, the same requests by bare libcurl %.1f ms, ratio %.3f, %.3f ms more per text\n",
              TEXTS, ROUNDS, our_median * 1000, bare_median * 1000, our_median / bare_median,
              (our_median - bare_median) * 1000 / TEXTS);
  std::vector<double> paired;
  for (int round = 0; round < ROUNDS; ++round) paired.push_back(our_times[round] / bare_times[round]);
  std::printf("  median of the rounds' own ratios: %.3f\n", median(paired));
  std::printf("  of which the part of a call that does not depend on its texts (an empty list): %.2f ms\n",
              median(empty_times) * 1000);
  stop_engines_at_exit(states.live_translate);
  return 0;
}
