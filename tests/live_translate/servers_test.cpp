// The engine servers and the translate commands against the fake servers on
// their fixed ports.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/command_table.h"
#include "core/handles.h"
#include "core/shared_states.h"
#include "fakes/loopback_port.h"
#include "fakes/recording_shell.h"
#include "live_translate/live_translate.h"
#include "live_translate/speech_client.h"
#include "live_translate/translate_commands.h"
#include "live_translate/translation_worker.h"
#include "core/task_runtime.h"
#include "fakes/realtime_speech_server.h"
#include "live_translate/live_commands.h"
#include "platform/process.h"
#include "support/command_call.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScopedEnv;
using testing::TempDir;

// Short limits, so that a server that never gets healthy fails the test fast.
constexpr std::chrono::milliseconds START_LIMIT{3000};
// Engines must be healthy within 3 s and each request gets 5 s.
const TranslateSettings SHORT_LIMITS{.engine_start_limit = START_LIMIT,
                                     .request_limit = std::chrono::milliseconds(5000)};

std::string read_file(const fs::path& path) { return testing::file_text(path); }

// Creates the parent folders and replaces any existing file.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Returns the rest of each line that begins with prefix. rfind(prefix, 0) == 0 is the starts-with
// test.
std::vector<std::string> lines_starting(const std::string& text, std::string_view prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

// Each test gets a temporary XDG_DATA_HOME and an installation whose servers are the fake
// programs. The fake-engine variables are held in ScopedEnv members, so tests change them with
// setenv. TearDown stops both engines.
class EngineServers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Any process answering there would be used as it is.
    ASSERT_FALSE(testing::loopback_port_answers(LLAMA_SERVER_PORT)) << "port 17960 is busy";
    ASSERT_FALSE(testing::loopback_port_answers(SPEECH_SERVER_PORT)) << "port 17964 is busy";
    install();
    // The fake server is told, through FAKE_ENGINE_EXPECT_*, which model and template paths to
    // expect.
    expect_paths(model, templ);
  }
  void TearDown() override { stop_engines_at_exit(states.live_translate); }

  // An installation in the engine root whose servers are the fakes.
  void install(const std::string& backend = "cpu") {
    // Installation records live under com.tovaro.velparo, while logs are written under
    // com.tovaro.velparo.free.
    const fs::path root = home / "com.tovaro.velparo/live-translate";
    runtime = root / "data/engine/runtime";
    const fs::path speech_bin = root / "data/nemotron/runtime/bin";
    fs::create_directories(runtime);
    fs::create_directories(speech_bin);
    // overwrite_existing lets a test call install again after SetUp has run it, as the Vulkan test
    // does.
    fs::copy_file(FAKE_LLAMA_SERVER, runtime / "llama-server", fs::copy_options::overwrite_existing);
    fs::copy_file(FAKE_SPEECH_SERVER, speech_bin / "nemo-speech", fs::copy_options::overwrite_existing);
    model = root / "data/engine/models/plamo.gguf";
    templ = root / "data/engine/templates/plamo-translate.jinja";
    speech_model = root / "data/nemotron/models/nemotron.gguf";
    // The contents are placeholders: only the paths named in the records are used here.
    for (const auto& file : {model, templ, speech_model}) write_file(file, "x");
    write_file(root / "data/engine/installation.json",
               json{{"backend", backend}, {"llama_server", (runtime / "llama-server").string()},
                    {"model_path", model.string()}, {"template_path", templ.string()},
                    {"version", 1}}.dump());
    write_file(root / "data/nemotron/installation.json",
               json{{"backend", "cpu"}, {"executable", (speech_bin / "nemo-speech").string()},
                    {"model", speech_model.string()}, {"version", 1}}.dump());
  }

  EngineInstallation installation() {
    auto prepared = ensure_engine_prepared(std::nullopt);
    EXPECT_TRUE(prepared) << prepared.error();
    return prepared ? prepared->installation : EngineInstallation{};
  }

  // The registry is built once for the whole test binary, with the short limits. Each call decodes
  // the JSON args as a command invocation would.
  CommandResult call(const std::string& name, const json& args) {
    static const CommandRegistry registry = [] {
      CommandRegistry r;
      register_translate_commands(r, SHORT_LIMITS);
      return r;
    }();
    return testing::call_registered(registry, name, args.dump(), {shell, states, {}});
  }

  fs::path log(const char* name) { return home / "com.tovaro.velparo.free/live-translate" / name; }
  // Parses every "request: " line of the translation log. The log is emptied each time the server
  // starts, so only requests since the last start appear.
  std::vector<json> request_bodies() {
    std::vector<json> bodies;
    for (const auto& line : lines_starting(read_file(log("translation.log")), "request: ")) {
      bodies.push_back(json::parse(line));
    }
    return bodies;
  }
  std::vector<json> progress() {
    std::vector<json> payloads;
    for (const auto& event : shell.events_named(TRANSLATE_TEXTS_PROGRESS_EVENT)) {
      payloads.push_back(event.payload);
    }
    return payloads;
  }

  TempDir home;
  ScopedEnv data_home{"XDG_DATA_HOME", home.str()};
  fs::path runtime, model, templ, speech_model;
  ScopedEnv expect_model{"FAKE_ENGINE_EXPECT_MODEL", std::nullopt};
  ScopedEnv expect_template{"FAKE_ENGINE_EXPECT_TEMPLATE", std::nullopt};
  ScopedEnv expect_gpu{"FAKE_ENGINE_EXPECT_GPU", std::nullopt};
  ScopedEnv mode{"FAKE_ENGINE_MODE", std::nullopt};
  ScopedEnv unhealthy{"FAKE_ENGINE_UNHEALTHY_MS", "400"};
  testing::RecordingShell shell;
  SharedStates states;

  // Sets the variables through setenv, so the server started next sees these paths.
  void expect_paths(const fs::path& model_path, const fs::path& template_path) {
    ::setenv("FAKE_ENGINE_EXPECT_MODEL", model_path.c_str(), 1);
    ::setenv("FAKE_ENGINE_EXPECT_TEMPLATE", template_path.c_str(), 1);
  }
};

// This checks four things. A Vulkan backend sets use_gpu. Each start empties its own log and runs
// in the runtime folder. Starting the speech server leaves the translation log alone. Stopping a
// server kills it and reaps it.
TEST_F(EngineServers, servers_start_with_their_command_lines_and_fresh_logs) {
  install("Vulkan");
  expect_paths(model, templ);
  ::setenv("FAKE_ENGINE_EXPECT_GPU", "1", 1);
  // Old text is written first, so its absence afterwards shows the log was replaced.
  write_file(log("translation.log"), "left from an earlier run\n");
  const auto engines = installation();
  ASSERT_TRUE(engines.use_gpu);
  ASSERT_TRUE(ensure_engine_running(states.live_translate, engines, EngineKind::translation, START_LIMIT));

  const std::string translation_log = read_file(log("translation.log"));
  EXPECT_EQ(translation_log.find("earlier run"), std::string::npos);
  EXPECT_EQ(lines_starting(translation_log, "cwd: "),
            std::vector<std::string>{runtime.string()});
  const pid_t server = states.live_translate.translation_server->pid();

  write_file(log("speech.log"), "old speech log\n");
  // The speech server takes no template, so none is expected.
  expect_paths(speech_model, "");
  ASSERT_TRUE(ensure_engine_running(states.live_translate, engines, EngineKind::speech, START_LIMIT));
  EXPECT_EQ(read_file(log("speech.log")).find("old speech log"), std::string::npos);
  EXPECT_EQ(read_file(log("translation.log")), translation_log);

  // Stopped: killed and reaped, so no zombie is left with its pid.
  stop_engine_process(states.live_translate, EngineKind::translation);
  EXPECT_EQ(states.live_translate.translation_server, nullptr);
  // kill with signal 0 fails once no process has that pid. A zombie would still match, so this
  // also shows the process was reaped.
  EXPECT_EQ(::kill(server, 0), -1);
  EXPECT_FALSE(probe_engine_health("http://127.0.0.1:17960/health"));
}

// Each failure gives its own message. After a timeout no server is kept and the port is free.
TEST_F(EngineServers, failed_starts_give_their_messages_and_leave_nothing) {
  auto engines = installation();
  ::setenv("FAKE_ENGINE_MODE", "exit", 1);
  auto early = ensure_engine_running(states.live_translate, engines, EngineKind::translation, START_LIMIT);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), "An engine exited right after starting. Logs: " +
                               (home / "com.tovaro.velparo.free/live-translate").string());
  EXPECT_NE(read_file(log("translation.log")).find("exiting at once"), std::string::npos);

  ::setenv("FAKE_ENGINE_MODE", "never_healthy", 1);
  const auto started = std::chrono::steady_clock::now();
  auto late = ensure_engine_running(states.live_translate, engines, EngineKind::translation, START_LIMIT);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "The engines didn't finish starting in time");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3000));
  EXPECT_EQ(states.live_translate.translation_server, nullptr);
  EXPECT_FALSE(testing::loopback_port_answers(LLAMA_SERVER_PORT));

  // Without execute bits the exec fails with EACCES, which appears as "Permission denied" next to
  // the program's path.
  fs::permissions(engines.llama_server, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::remove);
  auto refused = ensure_engine_running(states.live_translate, engines, EngineKind::translation, START_LIMIT);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Couldn't start the engine (" + engines.llama_server.string() + "): Permission denied");
}

// A server of another user on an engine's port: a child process that drops
// to the user "nobody", listens on 127.0.0.1 and answers every request as a
// healthy translation server would, writing each request's first line to a
// pipe. The child allocates nothing: the test process has threads.
class ForeignServer {
 public:
  // 65534 is the usual uid and gid of "nobody".
  static constexpr uid_t NOBODY = 65534;

  // Returns once the port takes connections (or after 30 s).
  explicit ForeignServer(int port) {
    int fds[2];
    // If the pipe cannot be made, pid_ stays −1 and the destructor does nothing.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    // The child never returns from serve.
    if (pid_ == 0) {
      ::close(fds[0]);
      serve(port, fds[1]);
    }
    ::close(fds[1]);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    requests_ = UniqueFd(fds[0]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!testing::loopback_port_answers(port) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Kills the child and waits for it, so no zombie keeps the port or the pid.
  ~ForeignServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ForeignServer(const ForeignServer&) = delete;
  ForeignServer& operator=(const ForeignServer&) = delete;

  // The first lines of the requests received so far.
  std::string received() const {
    std::string lines;
    char buffer[4096];
    for (ssize_t n; (n = ::read(requests_.get(), buffer, sizeof buffer)) > 0;) {
      lines.append(buffer, static_cast<std::size_t>(n));
    }
    return lines;
  }

 private:
  // The group is dropped before the user, because a process that is no longer root cannot change
  // its group. Exit status 2 means the drop failed, and 3 means bind or listen failed.
  [[noreturn]] static void serve(int port, int report) {
    ::fcntl(report, F_SETFL, O_NONBLOCK);
    if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(2);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0) {
      ::_exit(3);
    }
    // Content-Length 41 is the exact length of the JSON body that follows the blank line.
    static const char answer[] =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 41\r\n"
        "Connection: close\r\n\r\n{\"choices\":[{\"message\":{\"content\":\"x\"}}]}";
    // Both buffers are static, so the forked child allocates nothing.
    static char request[65536];
    while (true) {
      const int client = ::accept(listener, nullptr, nullptr);
      if (client < 0) continue;
      // Only the first recv of each connection is read. Its first line, up to CR or LF, is
      // reported.
      const ssize_t got = ::recv(client, request, sizeof request, 0);
      if (got > 0) {
        ssize_t line = 0;
        while (line < got && request[line] != '\r' && request[line] != '\n') ++line;
        (void)!::write(report, request, static_cast<std::size_t>(line));
        (void)!::write(report, "\n", 1);
        (void)!::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
      }
      ::close(client);
    }
  }

  pid_t pid_ = -1;
  UniqueFd requests_;
};

// Root is needed to run the child as nobody. For each engine, a foreign listener on its port makes
// the start fail before any request reaches it, and no server is recorded.
TEST_F(EngineServers, a_port_another_user_listens_on_is_refused_before_anything_is_sent) {
  if (::geteuid() != 0) GTEST_SKIP() << "running a server as another user needs root";
  const auto engines = installation();
  for (const auto& [kind, port] : {std::pair{EngineKind::translation, LLAMA_SERVER_PORT},
                                   std::pair{EngineKind::speech, SPEECH_SERVER_PORT}}) {
    SCOPED_TRACE(port);
    ForeignServer foreign(port);
    ASSERT_TRUE(testing::loopback_port_answers(port));

    const auto refused = ensure_engine_running(states.live_translate, engines, kind);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The engine's port is taken by another program. Port: " + std::to_string(port));
    EXPECT_EQ(foreign.received(), "");
    EXPECT_EQ(states.live_translate.translation_server, nullptr);
    EXPECT_EQ(states.live_translate.speech_server, nullptr);
  }
  // A text to translate goes nowhere either.
  ForeignServer foreign(LLAMA_SERVER_PORT);
  ASSERT_TRUE(testing::loopback_port_answers(LLAMA_SERVER_PORT));
  // Translating a word goes through the same port check, so the foreign server sees nothing.
  const auto answer = call("translate_word", {{"text", "a private sentence"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "The engine's port is taken by another program. Port: 17960");
  EXPECT_EQ(foreign.received(), "");
}

// The port is checked again on each client request, not only at start. A foreign server that takes
// the port after the start checks gets no request.
TEST_F(EngineServers, a_server_of_another_user_that_takes_the_port_after_the_checks_gets_nothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "running a server as another user needs root";
  const auto engines = installation();
  ASSERT_TRUE(ensure_engine_running(states.live_translate, engines, EngineKind::translation, START_LIMIT));
  auto client = ChatClient::make(std::chrono::seconds(5));
  ASSERT_TRUE(client) << client.error();
  const std::string body = chat_request_body({{"user", "Hello"}}, json::object());
  ASSERT_TRUE(client->post_json(body));

  // Our server ends and another user's takes its port, after every check of
  // the port: the same client's next request goes nowhere.
  stop_engine_process(states.live_translate, EngineKind::translation);
  ForeignServer foreign(LLAMA_SERVER_PORT);
  ASSERT_TRUE(testing::loopback_port_answers(LLAMA_SERVER_PORT));
  const auto refused = client->post_json(body);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The engine's port is taken by another program. Port: 17960");
  EXPECT_EQ(foreign.received(), "");

  // The speech connection, made without any check of the port first.
  ForeignServer foreign_speech(SPEECH_SERVER_PORT);
  ASSERT_TRUE(testing::loopback_port_answers(SPEECH_SERVER_PORT));
  auto [audio_in, audio] = live::make_channel<live::AudioChunk>();
  auto [segments, jobs] = live::make_channel<live::TranslateJob>();
  live::SegmentAccumulator accumulator{live::ORIGIN_AUDIO};
  // A stop flag that is never set, so only the connection check can end the client.
  live::SpeechClientContext context{shell, std::make_shared<std::atomic<bool>>(false), std::move(segments), nullptr};
  const auto speech = live::run_speech_client(context, audio, accumulator);
  ASSERT_FALSE(speech);
  EXPECT_EQ(speech.error(),
            "Couldn't connect to speech recognition: The engine's port is taken by another program. Port: 17964");
  EXPECT_EQ(foreign_speech.received(), "");
}

// The request body has sorted keys. The filler and the spaces are removed, the tag is escaped, the
// source tag becomes "en", and the blank glossary term is dropped. No easy rewrite shows in the
// body or in the answer.
TEST_F(EngineServers, word_request_body_carries_options_in_key_order) {
  const json options = {{"form", "polite"},
                        {"sourceLang", "EN_us"},
                        {"easy", true},
                        {"glossary", {{{"source", " API "}, {"target", "<|plamo:x"}}, {{"source", " "}, {"target", "y"}}}}};
  auto answer = call("translate_word", {{"text", "  um, Hello <|plamo:tag|> "}, {"options", options}});
  ASSERT_TRUE(answer) << answer.error();
  // The fake answers with "訳:" in front of the user content.
  EXPECT_EQ(std::get<nlohmann::ordered_json>(*answer), "訳:Hello <| plamo:tag|>");
  const std::string body = lines_starting(read_file(log("translation.log")), "request: ").at(0);
  EXPECT_EQ(body,
            R"({"cache_prompt":true,"chat_template_kwargs":{"form":"polite","glossary":[{"source":"API","target":"<| plamo:x"}],)"
            R"("source_lang":"en","target_lang":"ja"},"max_tokens":384,)"
            R"("messages":[{"content":"Hello <| plamo:tag|>","role":"user"}],"temperature":0})");

  // 200 characters are accepted. 201 characters and blank text get the same refusal.
  for (const auto& [text, ok] : std::vector<std::pair<std::string, bool>>{
           {"   ", false}, {std::string(200, 'a'), true}, {std::string(201, 'a'), false}}) {
    auto result = call("translate_word", {{"text", text}});
    EXPECT_EQ(result.has_value(), ok) << text.size();
    if (!ok) {
      EXPECT_EQ(result.error(), "Choose a word to translate");
    }
  }
  // A separate registry with default limits, used only to decode arguments.
  const CommandRegistry registry = [] {
    CommandRegistry r;
    register_translate_commands(r);
    return r;
  }();
  // A field repeated inside a glossary term is refused while the arguments are decoded.
  auto twice = decode_args(*find_command_spec("translate_texts"),
                           JsonBody{R"({"texts":[],"options":{"glossary":[{"source":"a","source":"b","target":"c"}]}})"},
                           {}, registry);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "invalid args `options` for command `translate_texts`: duplicate field `source`");
  auto bad = call("translate_word", {{"text", "a"}, {"options", {{"easy", nullptr}}}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(),
            "invalid args `options` for command `translate_word`: invalid type: null, expected a boolean");
}

// With easy set, each non-blank text makes two requests. The first translates it, and the second
// rewrites that translation from "ja" to "ja(easy)". Four texts therefore make 8 bodies, and the
// blank text makes none and gives "". Body 6 is the fourth text's first request, and its context
// holds the plain translations, not the rewrites. Progress counts the blank text too, so done runs
// from 0 to 5 and there are 6 events.
TEST_F(EngineServers, texts_send_context_pairs_and_easy_rewrites_with_progress) {
  auto answer = call("translate_texts", {{"texts", {"one", "  ", "two", "three", "four"}},
                                         {"options", {{"easy", true}}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(std::get<nlohmann::ordered_json>(*answer),
            json({"やさしい:訳:one", "", "やさしい:訳:two", "やさしい:訳:three", "やさしい:訳:four"}));
  const auto bodies = request_bodies();
  ASSERT_EQ(bodies.size(), 8u);
  EXPECT_EQ(bodies[1]["messages"], json::parse(R"([{"content":"訳:one","role":"user"}])"));
  EXPECT_EQ(bodies[1]["chat_template_kwargs"],
            json::parse(R"j({"source_lang":"ja","target_lang":"ja(easy)"})j"));
  // The fourth text goes with the last three pairs, the plain translations.
  EXPECT_EQ(bodies[6]["messages"], json::parse(R"([
      {"content":"one","role":"user"},{"content":"訳:one","role":"assistant"},
      {"content":"two","role":"user"},{"content":"訳:two","role":"assistant"},
      {"content":"three","role":"user"},{"content":"訳:three","role":"assistant"},
      {"content":"four","role":"user"}])"));
  const auto events = progress();
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events.front(), json::parse(R"({"done":0,"total":5,"failed":0})"));
  EXPECT_EQ(events.back(), json::parse(R"({"done":5,"total":5,"failed":0})"));
  // The payload is written in the order done, total, failed.
  EXPECT_EQ(shell.events_named(TRANSLATE_TEXTS_PROGRESS_EVENT).front().payload_text,
            R"({"done":0,"total":5,"failed":0})");

  // An empty list gives an empty array.
  auto empty = call("translate_texts", {{"texts", json::array()}});
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::get<nlohmann::ordered_json>(*empty), json::array());
}

// With die_after:2 the fake dies after two requests, and the next text is retried on a fresh
// server. The log is emptied by that restart, so it holds only the last two requests, the last
// being "d".
TEST_F(EngineServers, a_dead_server_is_restarted_and_the_text_retried) {
  ::setenv("FAKE_ENGINE_MODE", "die_after:2", 1);
  auto answer = call("translate_texts", {{"texts", {"a", "b", "c", "d"}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(std::get<nlohmann::ordered_json>(*answer), json({"訳:a", "訳:b", "訳:c", "訳:d"}));
  // The log of the last start holds only the requests since that start.
  const auto bodies = request_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[1]["messages"].back()["content"], "d");
}

// A text the fake fails gives "", counts as failed, and adds no context pair. The request for "c"
// therefore carries only a's pair and c: 3 messages.
TEST_F(EngineServers, failures_keep_empty_strings_and_all_failed_is_an_error) {
  auto partial = call("translate_texts", {{"texts", {"a", "[fail] b", "c"}}});
  ASSERT_TRUE(partial) << partial.error();
  EXPECT_EQ(std::get<nlohmann::ordered_json>(*partial), json({"訳:a", "", "訳:c"}));
  EXPECT_EQ(progress().back(), json::parse(R"({"done":3,"total":3,"failed":1})"));
  // The failed text left no context pair behind.
  EXPECT_EQ(request_bodies().back()["messages"].size(), 3u);

  // When every non-blank text fails, the call fails with the server's reply in its message.
  auto all = call("translate_texts", {{"texts", {"[fail] a", " ", "[fail] b"}}});
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error(),
            R"(Couldn't translate the texts: {"error":{"code":500,"message":"model failed","type":"server_error"}})");

  ::setenv("FAKE_ENGINE_MODE", "not_json", 1);
  // The server is stopped so the next call starts one that reads the new mode.
  stop_engine_process(states.live_translate, EngineKind::translation);
  auto word = call("translate_word", {{"text", "x"}});
  ASSERT_FALSE(word);
  EXPECT_NE(word.error().find("parse error"), std::string::npos) << word.error();
}

// Each request takes 150 ms. After the events for done 0 to 3, the cancel lets the text in flight
// finish and stops the call at done 4. The cancel handle is cleared afterwards, and a cancel with
// nothing running still succeeds. A newer texts call makes a running one fail.
TEST_F(EngineServers, cancel_and_a_newer_call_stop_a_running_texts_call) {
  ScopedEnv delay{"FAKE_ENGINE_DELAY_MS", "150"};
  ASSERT_TRUE(call("translate_engine_warmup", json::object()));
  auto first = std::async(std::launch::async, [&] {
    return call("translate_texts", {{"texts", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}}});
  });
  while (progress().size() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(call("translate_texts_cancel", json::object()));
  const auto cancelled = first.get();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "Translation was cancelled");
  EXPECT_EQ(progress().back(), json::parse(R"({"done":4,"total":10,"failed":0})"));
  EXPECT_EQ(states.live_translate.translate_cancel, nullptr);
  EXPECT_TRUE(call("translate_texts_cancel", json::object()));

  auto older = std::async(std::launch::async, [&] {
    return call("translate_texts", {{"texts", {"a", "b", "c", "d", "e"}}});
  });
  while (request_bodies().size() < 6) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto newer = call("translate_texts", {{"texts", {"x"}}});
  ASSERT_TRUE(newer) << newer.error();
  ASSERT_FALSE(older.get());
}

// The warmup and a word request race to start the server. The single "argv: " line shows only one
// start happened.
TEST_F(EngineServers, warmup_and_a_request_racing_start_one_server) {
  ::setenv("FAKE_ENGINE_UNHEALTHY_MS", "800", 1);
  auto warmup = std::async(std::launch::async, [&] { return call("translate_engine_warmup", {}); });
  auto word = call("translate_word", {{"text", "race"}});
  ASSERT_TRUE(warmup.get());
  ASSERT_TRUE(word) << word.error();
  // A second start would have emptied the log and failed to bind the port.
  EXPECT_EQ(lines_starting(read_file(log("translation.log")), "argv: ").size(), 1u);
}

// Each request takes 200 ms, so the texts call is still running when the stops come.
TEST_F(EngineServers, exit_stops_both_servers_even_during_a_texts_call) {
  ScopedEnv delay{"FAKE_ENGINE_DELAY_MS", "200"};
  const auto engines = installation();
  // The speech server is started first, with its own expected model.
  expect_paths(speech_model, "");
  ASSERT_TRUE(ensure_engine_running(states.live_translate, engines, EngineKind::speech, START_LIMIT));
  expect_paths(model, templ);
  auto running = std::async(std::launch::async, [&] {
    return call("translate_texts", {{"texts", {"a", "b", "c", "d"}}});
  });
  while (progress().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // A live session's stop leaves the translation server to the running call.
  stop_live_translation(states.live_translate);
  EXPECT_EQ(states.live_translate.speech_server, nullptr);
  EXPECT_NE(states.live_translate.translation_server, nullptr);

  // The exit stop ends the translation server under the running call, so the call fails and both
  // ports are free.
  stop_engines_at_exit(states.live_translate);
  EXPECT_FALSE(running.get());
  EXPECT_EQ(states.live_translate.translation_server, nullptr);
  EXPECT_FALSE(testing::loopback_port_answers(LLAMA_SERVER_PORT));
  EXPECT_FALSE(testing::loopback_port_answers(SPEECH_SERVER_PORT));
}

// The live worker keeps context the same way the texts call does. A failed final gives an empty
// translation.
TEST_F(EngineServers, live_worker_translates_through_the_server_with_normalised_context) {
  ASSERT_TRUE(ensure_engine_running(states.live_translate, installation(), EngineKind::translation, START_LIMIT));
  TranslateOptions options;
  options.easy = true;
  auto backend = live::make_chat_backend(options);
  ASSERT_TRUE(backend) << backend.error();
  auto [sender, receiver] = live::make_channel<live::TranslateJob>();
  for (std::uint64_t id = 1; id <= 4; ++id) {
    sender.send({live::JobKind::final_line, id, "um, line " + std::to_string(id)});
  }
  sender.send({live::JobKind::final_line, 5, "[fail] five"});
  sender.reset();
  live::run_translation_worker(shell, std::move(*backend), std::move(receiver));

  std::vector<std::string> translations;
  for (const auto& event : shell.events_named(live::LIVE_SEGMENT_EVENT)) {
    translations.push_back(event.payload["translation"].get<std::string>());
  }
  EXPECT_EQ(translations, (std::vector<std::string>{"やさしい:訳:line 1", "やさしい:訳:line 2",
                                                    "やさしい:訳:line 3", "やさしい:訳:line 4", ""}));
  // The fourth final goes with three pairs: sources normalised, outputs as shown.
  const auto bodies = request_bodies();
  // At least 7 bodies are needed, because body 6 is the fourth final's first request.
  ASSERT_GE(bodies.size(), 7u);
  EXPECT_EQ(bodies[6]["messages"], json::parse(R"([
      {"content":"line 1","role":"user"},{"content":"やさしい:訳:line 1","role":"assistant"},
      {"content":"line 2","role":"user"},{"content":"やさしい:訳:line 2","role":"assistant"},
      {"content":"line 3","role":"user"},{"content":"やさしい:訳:line 3","role":"assistant"},
      {"content":"line 4","role":"user"}])"));
}

// Live session commands run against the fake engines and a FakeSpeechServer. The capture step
// reports success and then waits for the stop flag, so no audio device is needed. Live and
// translate commands share one registry, and calls get a TaskRuntime with 2 workers.
class LiveCommands : public EngineServers {
 protected:
  LiveCommands() {
    pieces.capture = [](live::CaptureChannels channels) {
      // Fulfils the report with no error, so the session goes on as if capture had started.
      channels.report.set_value({});
      while (!channels.stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    pieces.speech = {"127.0.0.1", speech.port()};
    pieces.bridge_token = [] { return std::string(64, 't'); };
    pieces.bridge_port = 0;  // any free port
    pieces.engine_start_limit = START_LIMIT;
    live::register_live_commands(registry, pieces);
    register_translate_commands(registry, SHORT_LIMITS);
  }
  void SetUp() override {
    EngineServers::SetUp();
    // Set here because speech_model is only known after install has run in SetUp.
    speech_model_env.emplace("FAKE_SPEECH_EXPECT_MODEL", speech_model.string());
  }
  // Stops any session and waits 400 ms before the base teardown stops the engines.
  void TearDown() override {
    live_call("live_translate_stop", json::object());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EngineServers::TearDown();
  }

  CommandResult live_call(const std::string& name, const json& args) {
    return testing::call_registered(registry, name, args.dump(), {shell, states, {}, &runtime});
  }
  std::vector<std::pair<std::string, std::string>> statuses() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& event : shell.events_named(live::LIVE_STATUS_EVENT)) {
      out.emplace_back(event.payload["phase"], event.payload["message"]);
    }
    return out;
  }
  // Polls every 5 ms and gives up after 10 s.
  bool eventually(const std::function<bool()>& ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  bool running() {
    auto info = live_call("live_translate_info", json::object());
    return info && std::get<nlohmann::ordered_json>(*info)["running"] == true;
  }

  testing::FakeSpeechServer speech;
  std::optional<ScopedEnv> speech_model_env;
  live::SessionPieces pieces;
  CommandRegistry registry;
  TaskRuntime runtime{2};
};

using Status = std::pair<std::string, std::string>;

// Before a start, info shows the installation root and no running session. A start brings both
// servers up and emits "starting" then "listening". A stop emits "stopped". A second stop emits
// nothing.
TEST_F(LiveCommands, a_start_brings_up_both_engines_then_listens_until_stopped) {
  auto info = live_call("live_translate_info", json::object());
  ASSERT_TRUE(info);
  EXPECT_EQ(std::get<nlohmann::ordered_json>(*info).dump(),
            nlohmann::ordered_json({{"root", (home / "com.tovaro.velparo/live-translate").string()},
                                    {"running", false},
                                    {"message", ""}})
                .dump());
  auto started = live_call("live_translate_start", json::object());
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(testing::loopback_port_answers(LLAMA_SERVER_PORT));
  EXPECT_TRUE(testing::loopback_port_answers(SPEECH_SERVER_PORT));
  ASSERT_TRUE(eventually([&] { return statuses().size() == 2; }));
  EXPECT_EQ(statuses(), (std::vector<Status>{{"starting", "Preparing the translation engines…"},
                                             {"listening", "Listening to PC audio"}}));
  EXPECT_TRUE(running());
  ASSERT_TRUE(speech.wait_upgraded());
  ASSERT_TRUE(live_call("live_translate_stop", json::object()));
  ASSERT_TRUE(eventually([&] { return statuses().size() == 3; }));
  EXPECT_EQ(statuses().back(), (Status{"stopped", "Stopped"}));
  EXPECT_FALSE(running());
  // A stop with no session does nothing.
  ASSERT_TRUE(live_call("live_translate_stop", json::object()));
  EXPECT_EQ(statuses().size(), 3U);
}

// Two starts at once both succeed but make one session: only one pair of status events appears,
// even after a further 300 ms.
TEST_F(LiveCommands, two_starts_at_once_give_one_session) {
  auto first = std::async(std::launch::async, [&] {
    return live_call("live_translate_start", {{"options", {{"mode", "captions"}}}});
  });
  auto second = live_call("live_translate_start", {{"options", {{"mode", "captions"}}}});
  ASSERT_TRUE(first.get());
  ASSERT_TRUE(second);
  ASSERT_TRUE(eventually([&] { return statuses().size() >= 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(statuses(), (std::vector<Status>{{"starting", "Preparing the translation engines…"},
                                             {"listening", "Waiting for YouTube captions"}}));
  // Captions only: the speech server is never started.
  EXPECT_FALSE(testing::loopback_port_answers(SPEECH_SERVER_PORT));
}

// The server is stopped and kept unhealthy for 800 ms, so the start is still waiting when the stop
// arrives. The start call still returns success, and the statuses go from "starting" straight to
// "stopped".
TEST_F(LiveCommands, a_stop_while_starting_ends_the_start) {
  ::setenv("FAKE_ENGINE_UNHEALTHY_MS", "800", 1);
  stop_engine_process(states.live_translate, EngineKind::translation);
  shell.clear_events();
  auto starting = std::async(std::launch::async, [&] {
    return live_call("live_translate_start", {{"options", {{"mode", "captions"}}}});
  });
  ASSERT_TRUE(eventually([&] { return !statuses().empty(); }));
  ASSERT_TRUE(live_call("live_translate_stop", json::object()));
  ASSERT_TRUE(starting.get());
  EXPECT_EQ(statuses(), (std::vector<Status>{{"starting", "Preparing the translation engines…"},
                                             {"stopped", "Stopped"}}));
  EXPECT_FALSE(running());

  // An unknown mode is refused when the arguments are decoded.
  auto bad = live_call("live_translate_start", {{"options", {{"mode", "video"}}}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid args `options` for command `live_translate_start`: unknown variant `video`, "
                         "expected one of `audio`, `captions`, `auto`");
}

// Records are removed one after another. Without the speech record, every mode fails with the
// speech message, captions included. Once the engine record is gone too, its message is the one
// given. Nothing is emitted or started, and info reports a null root and the message.
TEST_F(LiveCommands, a_start_without_a_complete_installation_fails_with_no_event) {
  const fs::path root = home / "com.tovaro.velparo/live-translate";
  struct Case {
    std::string removed;  // the record taken away, cumulatively
    std::string message;
  };
  const std::vector<Case> cases = {
      {"data/nemotron/installation.json",
       "English speech recognition (Nemotron) isn't set up. Press ● Listen to open the setup."},
      {"data/engine/installation.json", "The translation model isn't set up. Press ● Listen to open the setup."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removed);
    ASSERT_TRUE(fs::remove(root / c.removed));
    for (const std::string mode : {"captions", "audio", "auto"}) {
      auto started = live_call("live_translate_start", {{"options", {{"mode", mode}}}});
      ASSERT_FALSE(started) << mode;
      EXPECT_EQ(started.error(), c.message) << mode;
    }
    EXPECT_TRUE(statuses().empty());
    EXPECT_FALSE(testing::loopback_port_answers(LLAMA_SERVER_PORT));
    EXPECT_FALSE(testing::loopback_port_answers(SPEECH_SERVER_PORT));
    auto info = live_call("live_translate_info", json::object());
    ASSERT_TRUE(info);
    EXPECT_EQ(std::get<nlohmann::ordered_json>(*info).dump(),
              nlohmann::ordered_json({{"root", nullptr}, {"running", false}, {"message", c.message}}).dump());
  }
}

// When both programs cannot run, the translation engine's error is the one returned and the one
// emitted.
TEST_F(LiveCommands, both_engines_failing_report_the_translation_engines_text) {
  auto engines = installation();
  for (const auto& program : {engines.llama_server, engines.speech.executable}) {
    fs::permissions(program, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::remove);
  }
  const std::string translation_text =
      "Couldn't start the engine (" + engines.llama_server.string() + "): Permission denied";
  auto started = live_call("live_translate_start", {{"options", {{"mode", "audio"}}}});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), translation_text);
  EXPECT_EQ(statuses(), (std::vector<Status>{{"starting", "Preparing the translation engines…"},
                                             {"error", translation_text}}));
  EXPECT_FALSE(running());

  // The speech engine alone failing is reported with its own text.
  fs::permissions(engines.llama_server, fs::perms::owner_exec, fs::perm_options::add);
  shell.clear_events();
  started = live_call("live_translate_start", {{"options", {{"mode", "auto"}}}});
  ASSERT_FALSE(started);
  const std::string speech_text =
      "Couldn't start the engine (" + engines.speech.executable.string() + "): Permission denied";
  EXPECT_EQ(started.error(), speech_text);
  EXPECT_EQ(statuses().back(), (Status{"error", speech_text}));
  EXPECT_FALSE(running());
}

// The token in the answer is the one stored in the config folder, and with no extension folder
// found, opening it fails.
TEST_F(LiveCommands, bridge_info_and_the_missing_extension_folder) {
  ScopedEnv config{"XDG_CONFIG_HOME", (home / "config").string()};
  auto info = live_call("live_translate_bridge_info", json::object());
  ASSERT_TRUE(info);
  const auto& answer = std::get<nlohmann::ordered_json>(*info);
  const std::string token = read_file(home / "config/com.tovaro.velparo.free/live-translate-bridge-token.txt");
  EXPECT_EQ(answer.dump(), nlohmann::ordered_json({{"token", token}, {"port", 17962}, {"extensionDir", nullptr}}).dump());
  auto opened = live_call("live_translate_open_extension_dir", json::object());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "The extension folder wasn't found");
}

}  // namespace
}  // namespace ardevo
