#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/call_harness.h"
#include "app/start_up.h"

namespace ardevo::testing {
namespace {

namespace fs = std::filesystem;

class OpenFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("ardevo-open-files-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.mp4");
    fs::create_directories(dir / "notes.txt");
    touch("clip.mp4");
    touch("NOTES.TXT");
    touch(".txt");
    touch("with space .mp3");
    touch("readme.md");
    register_open_files_commands(harness.registry);
  }
  void TearDown() override { fs::remove_all(dir); }
  void touch(const std::string& name) { std::ofstream(dir / name) << "x"; }
  std::string at(const std::string& name) const { return (dir / name).string(); }

  fs::path dir;
  CallHarness harness;
};

TEST_F(OpenFiles, ArgumentsAreTrimmedUnquotedAndFiltered) {
  const std::vector<std::string> args = {
      "/usr/bin/ardevo",
      "  \"" + at("clip.mp4") + "\"  ",
      at("folder.mp4"),
      at("NOTES.TXT"),
      at(".txt"),
      at("notes.txt"),
      at("readme.md"),
      "\"\"\"",
      " \u3000 ",
      "\"" + at("with space .mp3") + "\"",
      at("missing.mp4"),
  };
  EXPECT_EQ(collect_open_paths(args),
            (std::vector<std::string>{at("clip.mp4"), at("NOTES.TXT"), at("with space .mp3")}));
}

TEST_F(OpenFiles, QuotesComeOffBothEndsHoweverMany) {
  EXPECT_EQ(trim_quotes("\"\"a b\"\""), "a b");
  EXPECT_EQ(trim_quotes("\" a \""), " a ");
  EXPECT_EQ(trim_quotes("\"\""), "");
}

TEST_F(OpenFiles, AStartWithoutPathsStoresNothingAndSendsNoEvent) {
  setup_app(harness.shell, harness.states, {"/usr/bin/ardevo", at("readme.md")});
  EXPECT_TRUE(harness.shell.events_named("open-files").empty());
  EXPECT_EQ(harness.call_json("take_open_paths", "{}")->text, "[]");
}

TEST_F(OpenFiles, SecondStartsReplaceThePendingListAndTakingEmptiesIt) {
  harness.shell.add_window("main");
  on_second_instance(harness.shell, harness.states, {{"ardevo", at("clip.mp4")}, "/"});
  on_second_instance(harness.shell, harness.states, {{"ardevo", at("NOTES.TXT")}, "/"});
  const auto events = harness.shell.events_named("open-files");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].payload, nlohmann::json::array({at("NOTES.TXT")}));
  EXPECT_EQ(nlohmann::json::parse(harness.call_json("take_open_paths", "{}")->text),
            nlohmann::json::array({at("NOTES.TXT")}));
  EXPECT_EQ(harness.call_json("take_open_paths", "{}")->text, "[]");
  EXPECT_EQ(harness.shell.focus_requests(),
            (std::vector<std::string>{"unminimize:main", "focus:main", "unminimize:main", "focus:main"}));
}

TEST_F(OpenFiles, ASecondStartWithoutPathsFocusesMainAndKeepsThePendingList) {
  harness.shell.add_window("main");
  on_second_instance(harness.shell, harness.states, {{"ardevo", at("clip.mp4")}, "/"});
  on_second_instance(harness.shell, harness.states, {{"ardevo"}, "/"});
  EXPECT_EQ(harness.shell.events_named("open-files").size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(harness.call_json("take_open_paths", "{}")->text),
            nlohmann::json::array({at("clip.mp4")}));
}

TEST_F(OpenFiles, WithoutAMainWindowNothingIsFocusedButThePathsStillGoOut) {
  on_second_instance(harness.shell, harness.states, {{"ardevo", at("clip.mp4")}, "/"});
  EXPECT_TRUE(harness.shell.focus_requests().empty());
  EXPECT_EQ(harness.shell.events_named("open-files").size(), 1u);
}

}  // namespace
}  // namespace ardevo::testing
