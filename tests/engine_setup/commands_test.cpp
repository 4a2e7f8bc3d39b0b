/*
 * Tests the engine-setup commands end to end by calling them through a call harness, as the shell
 * would, with their text answers parsed as JSON. A fixture points HOME and the XDG folders at one
 * private folder for the whole suite. Before each test it re-registers the commands, clears the
 * engine root and the sibling folder, and rewrites the download records. The tests build sibling
 * installations with the support helpers and check the answers of live_engine_status,
 * live_engine_install and live_engine_install_cancel, including their key order, progress events
 * and refusals. A few also check what the install leaves behind on disk.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "core/call_harness.h"
#include "engine_setup/download_records.h"
#include "engine_setup/engine_setup.h"
#include "engine_setup/install_job.h"
#include "engine_test_support.h"
#include "fakes/http_file_server.h"
#include "files/test_support.h"
#include "platform/folders.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_file;

// One private home for the whole suite: the known folders are read once per
// process.
class EngineCommands : public ::testing::Test {
 protected:
  // Creates Downloads so the sibling search has a base that exists. The data home placed here is
  // where root() finds the engine root.
  static void SetUpTestSuite() {
    home_ = new TempDir();
    fs::create_directories(home_->path() / "Downloads");
    ::setenv("HOME", home_->str().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_->path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_->path() / "config").c_str(), 1);
  }
  // Deletes the shared home together with everything the tests wrote into it.
  static void TearDownTestSuite() { delete home_; }

  // The registry is emptied and filled again so each test starts from fresh commands bound to this
  // home's downloads.json. Because all tests share one home, the engine root and the sibling
  // folder are removed here. The records are rewritten with sizes 10, 20, 30 and 40, and only the
  // first has a name.
  void SetUp() override {
    harness.registry = {};
    register_engine_setup_commands(harness.registry, {.downloads_file = home() / "downloads.json"});
    fs::remove_all(root());
    fs::remove_all(home() / "Quenlit-2.1");
    write_file(home() / "downloads.json",
               R"({"translation_runtime": {"name": "a.zip", "size": 10}, "translation_model": {"size": 20},
                   "speech_runtime": {"size": 30}, "speech_model": {"size": 40}})");
  }

  // Paths are derived from the suite's TempDir, so these helpers need SetUpTestSuite to have run
  // first.
  static fs::path home() { return home_->path(); }
  // Sits below XDG_DATA_HOME, which SetUpTestSuite set to home()/data.
  static fs::path root() { return home() / "data/com.tovaro.velparo/live-translate"; }
  // Sends `args` as the command's JSON arguments (an empty object by default) and parses the
  // answer text, so every test compares parsed JSON.
  nlohmann::json status(const std::string& args = "{}") {
    auto answer = harness.call_json("live_engine_status", args);
    return nlohmann::json::parse(answer->text);
  }

  // Created in SetUpTestSuite and deleted in TearDownTestSuite.
  static TempDir* home_;
  // Gives each test its own harness; its registry is refilled in SetUp.
  testing::CallHarness harness;
};

TempDir* EngineCommands::home_ = nullptr;

// downloadBytes adds the four record sizes: 10 + 20 + 30 + 40 = 100. No download is available
// while the records carry no URL or digest.
TEST_F(EngineCommands, status_reports_nothing_installed_and_the_download_size) {
  EXPECT_EQ(status(), (nlohmann::json{{"installed", false}, {"quenlitFolder", nullptr},
                                      {"downloadBytes", 100}, {"running", false},
                                      {"downloadAvailable", false}, {"importBytes", 0}}));
  // Reads the raw text as well, because key order is lost once the answer is parsed into
  // nlohmann::json.
  auto answer = harness.call_json("live_engine_status", "{}");
  // An offset of 1 means the key directly follows the opening brace.
  EXPECT_EQ(answer->text.find("\"installed\""), 1u) << "the Part's keys come first: " << answer->text;
  EXPECT_LT(answer->text.find("\"running\""), answer->text.find("\"downloadAvailable\""));

  // The four records are identical and complete, 5 bytes each, so the total becomes 4 × 5 = 20 and
  // a download becomes available.
  const std::string digest(64, 'a');
  nlohmann::json record = {{"name", "a.zip"}, {"url", "https://example.invalid/a.zip"},
                           {"sha256", digest}, {"size", 5}};
  write_file(home() / "downloads.json",
             nlohmann::json{{"translation_runtime", record}, {"translation_model", record},
                            {"speech_runtime", record}, {"speech_model", record}}
                 .dump());
  // Each status() call reads the records file again, so the new file takes effect without
  // re-registering the commands.
  EXPECT_EQ(status()["downloadAvailable"], true);
  EXPECT_EQ(status()["downloadBytes"], 20);
}

TEST_F(EngineCommands, status_counts_what_an_import_from_the_sibling_would_copy) {
  testing::make_sibling_installation(home() / "Quenlit-2.1", "/old/Quenlit");
  // Runtime folder (server and library), model, template, speech runtime
  // folder and speech model.
  const std::uint64_t expected = 10 + (3u << 20) + (2u << 20) + 15 + 10 + (1u << 20);
  EXPECT_EQ(status()["importBytes"], expected);
}

// A runtime folder past the walk's bound is not counted on the main thread.
TEST_F(EngineCommands, status_leaves_an_import_of_too_many_files_uncounted) {
  // The sibling lies in the home folder under a name the search finds without a page root.
  const fs::path sibling = home() / "Quenlit-2.1";
  testing::make_sibling_installation(sibling, "/old/Quenlit");
  const fs::path crowded = sibling / "data/engine/runtime/llama-gpu/many";
  fs::create_directories(crowded);
  // With llama-server, lib and lib/libllama.so the runtime holds exactly the
  // bound's number of entries, then one more.
  for (std::size_t i = 0; i + 4 < IMPORT_SIZE_ENTRY_LIMIT; ++i) {
    write_file(crowded / ("f" + std::to_string(i)), "x");
  }
  const std::uint64_t counted = 10 + (3u << 20) + (2u << 20) + 15 + 10 + (1u << 20) +
                                (IMPORT_SIZE_ENTRY_LIMIT - 4);
  EXPECT_EQ(status()["importBytes"], counted);
  // One entry past the bound: the size is then reported as 0, while the sibling is still named.
  write_file(crowded / "one-more", "x");
  const auto answer = status();
  EXPECT_EQ(answer["quenlitFolder"], sibling.string());
  EXPECT_EQ(answer["importBytes"], 0);
}

// The sibling's translation runtime holds 2,000 links of 700 "x/.." pairs
// each (link i names link i + 1, every 40th the folder bin). The status runs
// on the main thread: followed one by one by their paths these links took
// over 100 s of processor time; resolved once each on the tree as read they
// take a small part of the 20 s allowed here, and count the same bytes.
TEST_F(EngineCommands, status_of_a_sibling_whose_runtime_links_are_costly_answers_at_once) {
  const fs::path sibling = home() / "Quenlit-2.1";
  testing::make_sibling_installation(sibling, "/old/Quenlit");
  const fs::path runtime = sibling / "data/engine/runtime/llama-gpu";
  // Creates bin with a 5-byte file as the target every 40th link ends at.
  fs::create_directories(runtime / "bin");
  write_file(runtime / "bin/llama-quantize", "12345");
  testing::make_costly_links(runtime, 2000, "bin");
  // Runs status() in a forked child under a processor-time limit. The answer travels back as
  // dumped text, so it is parsed again below.
  const auto answer = testing::answer_within_processor_time(20, [&] { return status().dump(); });
  ASSERT_TRUE(answer) << answer.error();
  const auto parsed = nlohmann::json::parse(*answer);
  EXPECT_EQ(parsed["quenlitFolder"], sibling.string());
  // bin is counted under each of its names: its own and the 2,000 links.
  EXPECT_EQ(parsed["importBytes"], 10 + (3u << 20) + 5 * 2001 + (2u << 20) + 15 + 10 + (1u << 20));
}

TEST_F(EngineCommands, a_folder_the_user_picked_is_imported_from_as_the_pages_root) {
  // Outside every place the search looks at.
  const fs::path elsewhere = home() / "apps/engines/quenlit-portable";
  // Clears the apps folder, which may hold trees from an earlier test in the shared home.
  fs::remove_all(home() / "apps");
  testing::make_sibling_installation(elsewhere, "/old/Quenlit");
  // Builds the arguments by concatenation, so the path must contain nothing that JSON would need
  // to escape.
  const auto root_args = [](const fs::path& folder) { return R"({"root": ")" + folder.string() + R"("})"; };
  // The picked folder is named only when it is passed as root; a plain status call does not search
  // there.
  EXPECT_EQ(status(root_args(elsewhere))["quenlitFolder"], elsewhere.string()) << "a page's root is taken as given";
  EXPECT_EQ(status()["quenlitFolder"], nullptr) << "only as the page's root";

  const fs::path empty = home() / "apps/empty";
  fs::create_directories(empty);
  // A complete installation missing its speech model counts as not found, just like an empty
  // folder.
  const fs::path broken = home() / "apps/broken";
  testing::make_sibling_installation(broken, "/old/Quenlit");
  fs::remove(broken / "data/nemotron/models/nemotron.gguf");
  for (const fs::path& refused : {empty, broken}) {
    EXPECT_EQ(status(root_args(refused))["quenlitFolder"], nullptr) << refused;
    // An import from each refused root fails with the same not-found text and leaves nothing
    // installed.
    auto answer = harness.call_json("live_engine_install", R"({"source": "import", "root": ")" +
                                                               refused.string() + R"("})");
    EXPECT_EQ(answer->kind, Answer::Kind::error) << refused;
    EXPECT_EQ(answer->text, "Couldn't find the Quenlit folder") << refused;
    EXPECT_EQ(status()["installed"], false);
  }

  // The same picked folder that status named is accepted as the import root.
  auto installed = harness.call_json("live_engine_install", R"({"source": "import", "root": ")" +
                                                                elsewhere.string() + R"("})");
  ASSERT_EQ(installed->kind, Answer::Kind::json) << installed->text;
  EXPECT_EQ(status()["installed"], true);
}

TEST_F(EngineCommands, status_names_the_sibling_folder_until_the_engines_are_installed) {
  testing::make_sibling_installation(home() / "Quenlit-2.1", "/old/Quenlit");
  EXPECT_EQ(status()["quenlitFolder"], (home() / "Quenlit-2.1").string());
  // A null root means no page root, so the import uses the sibling the search found.
  auto answer = harness.call_json("live_engine_install", R"({"source": "import", "root": null})");
  ASSERT_EQ(answer->kind, Answer::Kind::json) << answer->text;
  // Once installed, no sibling is named even for an explicit root, and importBytes falls to 0.
  EXPECT_EQ(status(R"({"root": ")" + (home() / "Quenlit-2.1").string() + R"("})"),
            (nlohmann::json{{"installed", true}, {"quenlitFolder", nullptr},
                            {"downloadBytes", 100}, {"running", false},
                            {"downloadAvailable", false}, {"importBytes", 0}}));
  // The progress events were recorded by the harness's shell; the last one reports step 5 of 5
  // with done equal to total.
  const auto progress = harness.shell.events_named("live-engine://progress");
  ASSERT_FALSE(progress.empty());
  const auto& last = progress.back();
  const auto total = last.payload["total"].get<std::uint64_t>();
  // Compared as dumped text so that the key order step, steps, label, done, total is checked too.
  EXPECT_EQ(last.payload_text, nlohmann::ordered_json({{"step", 5},
                                                      {"steps", 5},
                                                      {"label", "Copying the speech model (Nemotron)"},
                                                      {"done", total},
                                                      {"total", total}})
                                   .dump());
}

// A download that stalls keeps the installation running until it is cancelled.
TEST_F(EngineCommands, a_second_install_is_refused_while_one_runs_and_cancel_ends_it) {
  // The server stops sending after 10 bytes of the 100,000, so the download neither finishes nor
  // fails by itself.
  testing::HttpFileServer server;
  const std::string body = testing::pattern_bytes(100'000);
  server.serve("/a.zip", {.body = body, .stall_after = 10});
  nlohmann::json record = {{"name", "a.zip"}, {"url", server.url("/a.zip")},
                           {"sha256", testing::sha256_hex(body)}, {"size", body.size()}};
  write_file(home() / "downloads.json",
             nlohmann::json{{"translation_runtime", record}, {"translation_model", record},
                            {"speech_runtime", record}, {"speech_model", record}}
                 .dump());
  // A cancel made while nothing runs does not stop the next installation.
  EXPECT_EQ(harness.call_json("live_engine_install_cancel", "{}")->text, "null");
  std::optional<Answer> first;
  // The first install blocks in its download, so it runs on its own thread, and its answer is kept
  // for after the join.
  std::thread installing([&] { first = harness.call_json("live_engine_install", R"({"source": "download"})"); });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (server.requests().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(status()["running"]);
  // A second install is refused even with another source, because only one may run at a time.
  auto second = harness.call_json("live_engine_install", R"({"source": "import"})");
  EXPECT_EQ(second->kind, Answer::Kind::error);
  EXPECT_EQ(second->text, "The translation engine is already being set up");
  // Unblocks the stalled download, so the join below returns.
  harness.call_json("live_engine_install_cancel", "{}");
  installing.join();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, "Cancelled");
  EXPECT_FALSE(status()["running"]);
  // The partly downloaded file is removed when the run is cancelled.
  EXPECT_FALSE(fs::exists(root() / "downloads/a.zip.part"));
}

TEST_F(EngineCommands, a_missing_source_is_the_shells_argument_error) {
  // With no source given, the error names the missing argument, and no installation starts.
  auto answer = harness.call_json("live_engine_install", "{}");
  EXPECT_EQ(answer->kind, Answer::Kind::error);
  EXPECT_NE(answer->text.find("`source`"), std::string::npos) << answer->text;
  EXPECT_FALSE(status()["running"]);
}

}  // namespace
}  // namespace ardevo
