// translate_texts against the fake translation server, beside bare HTTP
// requests of the same bodies, same server, same run:
//   our command for N texts (engine already running, progress events recorded)
//   vs  the request bodies it sent, posted again on one keep-alive connection.
// The fake binds the fixed port 17960: run inside a private network namespace
// (unshare -n sh -c 'ip link set lo up && build/bench/bench_translate_texts').
#include <curl/curl.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "core/shared_states.h"
#include "fakes/recording_shell.h"
#include "live_translate/live_translate.h"
#include "support/command_call.h"

namespace fs = std::filesystem;
using namespace ardevo;
using nlohmann::json;

namespace {

// Measures what translate_texts adds per text by timing the command against a fake translation
// server and then replaying the exact request bodies it sent over bare libcurl.
// install_fake_engine points an installation under XDG_DATA_HOME at a copy of the fake server, and
// main warms the engine up before any timing. Each side keeps its best of RUNS runs. The order is
// fixed: the replayed bodies are read from the fake's log, so they exist only after the command's
// runs, and both sides then send the same 300 bodies with the same options.
constexpr int TEXTS = 300;
constexpr int RUNS = 3;

double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keeps the fastest run. The 1e30 start is beaten by any real timing; with runs of zero or less
// the result stays 1e30.
double best_of(int runs, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, seconds_of(work));
  return best;
}

// Ends the process with status 1 without returning to main.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bench_translate_texts: %s\n", why.c_str());
  std::exit(1);
}

// The parent folders are created first, since the stream cannot create them. The temporary stream
// is closed at the end of the statement, so the file is complete before the next line runs.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// An engine installation under the data folder whose translation server is
// the fake.
void install_fake_engine(const fs::path& data_home) {
  const fs::path root = data_home / "com.tovaro.velparo/live-translate";
  const fs::path server = root / "data/engine/runtime/llama-server";
  const fs::path speech = root / "data/nemotron/runtime/bin/nemo-speech";
  const fs::path model = root / "data/engine/models/plamo.gguf";
  const fs::path templ = root / "data/engine/templates/plamo-translate.jinja";
  const fs::path speech_model = root / "data/nemotron/models/nemotron.gguf";
  // These four files only need to exist, so each holds one byte.
  for (const auto& file : {model, templ, speech_model, speech}) write_file(file, "x");
  fs::create_directories(server.parent_path());
  // overwrite_existing lets a rerun into the same folder replace an earlier copy instead of
  // throwing.
  fs::copy_file(FAKE_LLAMA_SERVER, server, fs::copy_options::overwrite_existing);
  write_file(root / "data/engine/installation.json",
             json{{"backend", "cpu"}, {"llama_server", server.string()}, {"model_path", model.string()},
                  {"template_path", templ.string()}, {"version", 1}}.dump());
  write_file(root / "data/nemotron/installation.json",
             json{{"backend", "cpu"}, {"executable", speech.string()}, {"model", speech_model.string()},
                  {"version", 1}}.dump());
  ::setenv("FAKE_ENGINE_EXPECT_MODEL", model.c_str(), 1);
  ::setenv("FAKE_ENGINE_EXPECT_TEMPLATE", templ.c_str(), 1);
}

// The last `count` request bodies the fake logged.
std::vector<std::string> logged_bodies(const fs::path& log, std::size_t count) {
  // A line counts as a request only if it starts with "request: "; rfind at position 0 tests just
  // the prefix.
  std::ifstream in(log, std::ios::binary);
  std::vector<std::string> bodies;
  const std::string prefix = "request: ";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) bodies.push_back(line.substr(prefix.size()));
  }
  // Failing here avoids building an iterator range that starts before begin().
  if (bodies.size() < count) fail("the fake logged fewer requests than were sent");
  // Keeps only the last `count`, because the log also holds every earlier request, including those
  // of the earlier timed runs.
  return {bodies.end() - static_cast<std::ptrdiff_t>(count), bodies.end()};
}

// Returning the full size tells libcurl the whole chunk was taken; any smaller value would abort
// the transfer.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// One easy handle serves every body, so libcurl reuses its keep-alive connection. The header list
// must outlive the transfers, which is why it is freed only after cleanup.
void post_all(const std::vector<std::string>& bodies) {
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "content-type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, "http://127.0.0.1:17960/v1/chat/completions");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  for (const auto& body : bodies) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // Only transport errors fail; the HTTP status and the answer are not checked.
    if (curl_easy_perform(curl) != CURLE_OK) fail("a bare request failed");
  }
  // The fake serves one connection at a time: close before the next run.
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR is used only when it is set and not empty; mkdtemp replaces the Xs in place.
  std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "ardevo-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path home = pattern;
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  install_fake_engine(home);

  CommandRegistry registry;
  register_translate_commands(registry);
  testing::RecordingShell shell;
  SharedStates states;
  auto call = [&](const std::string& name, const json& args) {
    auto answer = testing::call_registered(registry, name, args.dump(), {shell, states, {}});
    if (!answer) fail(answer.error());
  };


  json texts = json::array();
  for (int i = 0; i < TEXTS; ++i) {
    texts.push_back("Sentence " + std::to_string(i) +
                    " says that the weather will be about 3 and 1/2 degrees warmer tomorrow, um, they think.");
  }
  // The form and glossary options shape the bodies the fake logs, so the replay carries them as
  // well.
  const json args = {{"texts", texts},
                     {"options", {{"form", "polite"}, {"glossary", {{{"source", "weather"}, {"target", "天気"}}}}}}};
  // Starting the engine here keeps its start-up out of both timings.
  call("translate_engine_warmup", json::object());

  const double ours = best_of(RUNS, [&] { call("translate_texts", args); });
  const auto bodies = logged_bodies(home / "com.tovaro.velparo.free/live-translate/translation.log", TEXTS);
  const double bare = best_of(RUNS, [&] { post_all(bodies); });

  // For example, ours 1.5 s and bare 1.2 s over 300 texts gives 0.3 * 1000 / 300 = 1 ms more per
  // text.
  std::printf("translate_texts %d texts: ours %.3f s, bare HTTP of the same bodies %.3f s, ratio %.2f, "
              "%.3f ms more per text\n",
              TEXTS, ours, bare, ours / bare, (ours - bare) * 1000.0 / TEXTS);
  // The engine is stopped before its data folder is removed.
  stop_engines_at_exit(states.live_translate);
  fs::remove_all(home);
  return 0;
}
