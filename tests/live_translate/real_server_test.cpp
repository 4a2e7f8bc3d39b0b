// The translation path against the real llama-server, built from the pinned
// llama.cpp source, with a generated model that answers every chat request
// with the same word at once. The engine is installed by the program's own
// import from a sibling folder holding the server, the model and the shipped
// chat template; the server is started by the program's own start path.
#include <signal.h>

#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/command_table.h"
#include "core/shared_states.h"
#include "engine_setup/install_job.h"
#include "fakes/loopback_port.h"
#include "fakes/recording_shell.h"
#include "live_translate/live_translate.h"
#include "live_translate/translate_commands.h"
#include "live_translate/translation_worker.h"
#include "support/command_call.h"
#include "support/file_text.h"
#include "support/real_engine.h"
#include "support/temp_dir.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScopedEnv;
using testing::TempDir;

// The process's own argument vector, as the kernel keeps it.
std::vector<std::string> command_line_of(pid_t pid) {
  const std::string raw = testing::file_text("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> argv;
  std::string::size_type start = 0;
  for (auto end = raw.find('\0'); end != std::string::npos; end = raw.find('\0', start)) {
    argv.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return argv;
}

// The generated model, made once for the whole run.
const fs::path& generated_model() {
  static TempDir folder;
  static const fs::path model = [] {
    testing::make_test_llama_model(folder / "test-translator.gguf");
    return folder / "test-translator.gguf";
  }();
  return model;
}

// Records events and lets a test act on one as it is emitted, on the thread
// that emits it.
class HookedShell : public testing::RecordingShell {
 public:
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    RecordingShell::emit(event, payload);
    std::function<void(const nlohmann::ordered_json&)> hook;
    {
      std::scoped_lock lock(hook_lock_);
      hook = hook_;
    }
    if (hook) hook(payload);
  }
  void on_emit(std::function<void(const nlohmann::ordered_json&)> hook) {
    std::scoped_lock lock(hook_lock_);
    hook_ = std::move(hook);
  }

 private:
  std::mutex hook_lock_;
  std::function<void(const nlohmann::ordered_json&)> hook_;
};

class RealTranslationServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Any process answering there would be used as it is.
    ASSERT_FALSE(testing::loopback_port_answers(LLAMA_SERVER_PORT)) << "port 17960 is busy";
    install_from_sibling("cpu");
  }
  void TearDown() override { stop_engines_at_exit(program->live_translate); }

  // The sibling application's folder as its own installer leaves it, then
  // the program's import of it into the engine root.
  void install_from_sibling(const std::string& backend) {
    const fs::path sibling = home / "Quenlit-test";
    testing::lay_out_real_engine(sibling, generated_model(), backend);
    EngineInstallSetup setup;
    setup.places = default_setup_places();
    setup.progress = [](const json&) {};
    std::atomic<bool> cancel{false};
    auto installed = run_engine_install(setup, cancel, "import", sibling.string());
    ASSERT_TRUE(installed) << installed.error();
  }

  CommandResult call(const std::string& name, const json& args) {
    static const CommandRegistry registry = [] {
      CommandRegistry r;
      register_translate_commands(r);
      return r;
    }();
    return testing::call_registered(registry, name, args.dump(), {shell, *program, {}});
  }
  json answer_of(const CommandResult& result) {
    EXPECT_TRUE(result) << result.error();
    return result ? json(std::get<nlohmann::ordered_json>(*result)) : json();
  }

  std::vector<json> progress() {
    std::vector<json> payloads;
    for (const auto& event : shell.events_named(TRANSLATE_TEXTS_PROGRESS_EVENT)) {
      payloads.push_back(event.payload);
    }
    return payloads;
  }
  pid_t server_pid() {
    std::scoped_lock lock(program->live_translate.translation_server_lock);
    const auto& server = program->live_translate.translation_server;
    return server ? server->pid() : -1;
  }
  // POSTs `body` to the running server at `path`.
  json post(const std::string& path, const json& body) {
    auto client = ChatClient::make(std::chrono::seconds(30), "http://127.0.0.1:17960" + path);
    EXPECT_TRUE(client);
    if (!client) return json();
    auto answer = client->post_json(body.dump());
    EXPECT_TRUE(answer) << answer.error();
    return answer ? json::parse(*answer, nullptr, false) : json();
  }

  TempDir machine;
  fs::path home = machine / "home";
  ScopedEnv home_env{"HOME", home.string()};
  ScopedEnv data_home{"XDG_DATA_HOME", (home / ".local/share").string()};
  ScopedEnv server_threads{testing::SERVER_THREADS_ENV, testing::SERVER_THREADS};
  HookedShell shell;
  // The shared states of one run of the program.
  std::unique_ptr<SharedStates> program = std::make_unique<SharedStates>();
};

TEST_F(RealTranslationServer, starts_with_the_programs_command_line_and_stops_at_exit) {
  for (const std::string backend : {"cpu", "Vulkan"}) {
    SCOPED_TRACE(backend);
    install_from_sibling(backend);
    auto prepared = ensure_engine_prepared(std::nullopt);
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(prepared->installation.use_gpu, backend != "cpu");

    ASSERT_TRUE(call("translate_engine_warmup", json::object()));
    const pid_t pid = server_pid();
    ASSERT_GT(pid, 0);
    // The command line reached the real server unchanged, and the server
    // took every argument of it (a refused one would have ended it).
    EXPECT_EQ(command_line_of(pid), engine_command_line(prepared->installation, EngineKind::translation));
    EXPECT_TRUE(probe_engine_health("http://127.0.0.1:17960/health"));
    const std::string log = testing::file_text(home / ".local/share/com.tovaro.velparo.free/live-translate/translation.log");
    EXPECT_NE(log.find("listening"), std::string::npos) << log;

    stop_engines_at_exit(program->live_translate);
    EXPECT_EQ(::kill(pid, 0), -1) << "the server is ended and reaped";
    EXPECT_FALSE(testing::loopback_port_answers(LLAMA_SERVER_PORT));
    program = std::make_unique<SharedStates>();
  }
}

TEST_F(RealTranslationServer, renders_the_template_as_the_jinja_table_expects) {
  ASSERT_TRUE(call("translate_engine_warmup", json::object()));
  const json cases = json::parse(testing::file_text(TEMPLATE_CASES));
  for (const auto& example : cases["prompts"]) {
    const json answer = post("/apply-template", {{"messages", example["messages"]},
                                                 {"chat_template_kwargs", example["kwargs"]}});
    EXPECT_EQ(answer, json({{"prompt", example["prompt"]}})) << example["name"];
  }
  // Where the server reads a request its own way before the template sees
  // it, the case says what the server answers instead.
  for (const auto& refusal : cases["refusals"]) {
    const json answer = post("/apply-template", {{"messages", refusal["messages"]},
                                                 {"chat_template_kwargs", refusal["kwargs"]}});
    if (refusal.contains("server_prompt")) {
      EXPECT_EQ(answer, json({{"prompt", refusal["server_prompt"]}})) << refusal.dump();
      continue;
    }
    const std::string expected = refusal.value("server_message", refusal["message"].get<std::string>());
    const std::string message =
        answer.is_object() ? answer.value(json::json_pointer("/error/message"), "") : "";
    EXPECT_NE(message.find(expected), std::string::npos) << refusal.dump() << "\n" << answer.dump();
  }
}

TEST_F(RealTranslationServer, a_request_with_documents_is_refused_and_reported_as_the_reply) {
  ASSERT_TRUE(call("translate_engine_warmup", json::object()));
  auto client = ChatClient::make(std::chrono::seconds(30));
  ASSERT_TRUE(client);
  auto refused = post_chat_completion(*client, {{"user", "Hello"}},
                                      {{"target_lang", "ja"}, {"documents", {"reference"}}});
  ASSERT_FALSE(refused);
  // The server quotes the template in its refusal, so the message holds the
  // reply's first 300 characters, where the template's own refusal stands.
  EXPECT_TRUE(refused.error().starts_with(R"({"error":{"code":400,)")) << refused.error();
  EXPECT_NE(refused.error().find("raise_exception('Tool calls and documents are not supp"), std::string::npos)
      << refused.error();
}

TEST_F(RealTranslationServer, translate_commands_answer_through_the_server_with_progress) {
  EXPECT_EQ(answer_of(call("translate_word", {{"text", " Hello "}})), testing::TEST_MODEL_ANSWER);
  EXPECT_EQ(answer_of(call("translate_word", {{"text", "um"}})), "") << "a filler alone is not sent";

  const json options = {{"form", "polite"},
                        {"sourceLang", "en"},
                        {"easy", true},
                        {"glossary", {{{"source", "morning"}, {"target", "朝"}}}}};
  const json answer = answer_of(call(
      "translate_texts", {{"texts", {"Good morning.", " ", "See you <|plamo:tag|> tomorrow.", "Bye."}},
                          {"options", options}}));
  EXPECT_EQ(answer, json({testing::TEST_MODEL_ANSWER, "", testing::TEST_MODEL_ANSWER, testing::TEST_MODEL_ANSWER}));
  std::vector<json> expected;
  for (int done = 0; done <= 4; ++done) expected.push_back({{"done", done}, {"total", 4}, {"failed", 0}});
  EXPECT_EQ(progress(), expected);
}

TEST_F(RealTranslationServer, a_texts_call_cancelled_between_texts_stops_there) {
  ASSERT_TRUE(call("translate_engine_warmup", json::object()));
  shell.on_emit([&](const nlohmann::ordered_json& payload) {
    if (payload["done"] == 2) {
      EXPECT_TRUE(call("translate_texts_cancel", json::object()));
    }
  });
  auto cancelled = call("translate_texts", {{"texts", {"one", "two", "three", "four", "five"}}});
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "Translation was cancelled");
  EXPECT_EQ(progress().back(), json({{"done", 2}, {"total", 5}, {"failed", 0}}));
}

TEST_F(RealTranslationServer, a_killed_server_is_started_again_and_the_text_retried) {
  ASSERT_TRUE(call("translate_engine_warmup", json::object()));
  const pid_t first = server_pid();
  ASSERT_GT(first, 0);
  // Killed between the first and the second text, so that the second
  // text's request finds no server.
  shell.on_emit([&](const nlohmann::ordered_json& payload) {
    if (payload["done"] != 1) return;
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    while (testing::loopback_port_answers(LLAMA_SERVER_PORT)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const json answer = answer_of(call("translate_texts", {{"texts", {"one", "two", "three"}}}));
  EXPECT_EQ(answer, json({testing::TEST_MODEL_ANSWER, testing::TEST_MODEL_ANSWER, testing::TEST_MODEL_ANSWER}));
  EXPECT_EQ(progress().back(), json({{"done", 3}, {"total", 3}, {"failed", 0}}));
  const pid_t second = server_pid();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(::kill(first, 0), -1) << "the killed server was reaped";
}

TEST_F(RealTranslationServer, the_live_worker_translates_finals_through_the_server) {
  auto prepared = ensure_engine_prepared(std::nullopt);
  ASSERT_TRUE(prepared) << prepared.error();
  ASSERT_TRUE(ensure_engine_running(program->live_translate, prepared->installation, EngineKind::translation));
  TranslateOptions options;
  options.easy = true;
  auto backend = live::make_chat_backend(options);
  ASSERT_TRUE(backend) << backend.error();
  auto [sender, receiver] = live::make_channel<live::TranslateJob>();
  for (std::uint64_t id = 1; id <= 3; ++id) {
    sender.send({live::JobKind::final_line, id, "um, line number " + std::to_string(id)});
  }
  sender.reset();
  live::run_translation_worker(shell, std::move(*backend), std::move(receiver));

  std::vector<std::pair<std::uint64_t, std::string>> translated;
  for (const auto& event : shell.events_named(live::LIVE_SEGMENT_EVENT)) {
    translated.emplace_back(event.payload["id"].get<std::uint64_t>(),
                            event.payload["translation"].get<std::string>());
  }
  EXPECT_EQ(translated, (std::vector<std::pair<std::uint64_t, std::string>>{
                            {1, testing::TEST_MODEL_ANSWER}, {2, testing::TEST_MODEL_ANSWER}, {3, testing::TEST_MODEL_ANSWER}}));
}

}  // namespace
}  // namespace ardevo
