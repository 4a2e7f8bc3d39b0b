/*
 * Tests how file paths given at start-up reach the pages. collect_open_paths trims whitespace and
 * quotes, resolves relative names against a working directory, and keeps only existing files it
 * accepts. setup_app applies it to the first start and on_second_instance to later starts; both
 * store the list for take_open_paths and emit open-files. The fixture's temp folder mixes openable
 * files, folders with media names and names that are only an extension, so each filter is
 * exercised.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/start_up.h"
#include "app/titlebar.h"
#include "core/call_harness.h"
#include "ffmpeg/progress.h"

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

// Quotes are stripped repeatedly from both ends, but spaces inside the quotes stay.
TEST_F(OpenFiles, QuotesComeOffBothEndsHoweverMany) {
  EXPECT_EQ(trim_quotes("\"\"a b\"\""), "a b");
  EXPECT_EQ(trim_quotes("\" a \""), " a ");
  EXPECT_EQ(trim_quotes("\"\""), "");
}

// readme.md is filtered out, so nothing is stored: the take answers an empty array and no
// open-files event is sent.
TEST_F(OpenFiles, AStartWithoutPathsStoresNothingAndSendsNoEvent) {
  setup_app(harness.shell, harness.states, {"/usr/bin/ardevo", at("readme.md")});
  EXPECT_TRUE(harness.shell.events_named("open-files").empty());
  EXPECT_EQ(harness.call_json("take_open_paths", "{}")->text, "[]");
}

// Each second start replaces the pending list instead of appending to it, and brings main forward
// with an unminimize followed by a focus. Taking the list empties it.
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

// A second start with no usable path sends no event and leaves the earlier list in place.
TEST_F(OpenFiles, ASecondStartWithoutPathsFocusesMainAndKeepsThePendingList) {
  harness.shell.add_window("main");
  on_second_instance(harness.shell, harness.states, {{"ardevo", at("clip.mp4")}, "/"});
  on_second_instance(harness.shell, harness.states, {{"ardevo"}, "/"});
  EXPECT_EQ(harness.shell.events_named("open-files").size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(harness.call_json("take_open_paths", "{}")->text),
            nlohmann::json::array({at("clip.mp4")}));
}

// Focusing needs a main window, but the event is sent either way.
TEST_F(OpenFiles, WithoutAMainWindowNothingIsFocusedButThePathsStillGoOut) {
  on_second_instance(harness.shell, harness.states, {{"ardevo", at("clip.mp4")}, "/"});
  EXPECT_TRUE(harness.shell.focus_requests().empty());
  EXPECT_EQ(harness.shell.events_named("open-files").size(), 1u);
}

TEST_F(OpenFiles, ASecondStartsRelativePathIsResolvedAgainstItsOwnWorkingDirectory) {
  // This process runs elsewhere, so the bare name only exists from the
  // second start's point of view.
  ASSERT_NE(fs::current_path(), dir);
  on_second_instance(harness.shell, harness.states,
                     {{"ardevo", "clip.mp4", "\"with space .mp3\"", "./NOTES.TXT", "missing.mp4"},
                      dir.string()});
  const auto events = harness.shell.events_named("open-files");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, nlohmann::json::array({(dir / "clip.mp4").string(),
                                                      (dir / "with space .mp3").string(),
                                                      (dir / "./NOTES.TXT").string()}));
}

// An absolute path ignores the given directory. An empty or relative working directory leaves the
// name unjoined, so it is checked against this process's current directory, which the test moves
// into dir for the two calls.
TEST_F(OpenFiles, AbsolutePathsAndAMissingWorkingDirectoryLeavePathsAsGiven) {
  EXPECT_EQ(collect_open_paths({"ardevo", at("clip.mp4")}, "/elsewhere"),
            (std::vector<std::string>{at("clip.mp4")}));
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  const auto from_own_directory = collect_open_paths({"ardevo", "clip.mp4"}, "");
  const auto from_relative_directory = collect_open_paths({"ardevo", "clip.mp4"}, "relative");
  fs::current_path(before);
  EXPECT_EQ(from_own_directory, (std::vector<std::string>{"clip.mp4"}));
  EXPECT_EQ(from_relative_directory, (std::vector<std::string>{"clip.mp4"}));
}

// setup_app dresses main and also sends the first start's paths as open-files.
TEST_F(OpenFiles, SetupGivesMainTheDarkTitleBarAndItsFocusWatcher) {
  harness.shell.add_window("main");
  setup_app(harness.shell, harness.states, {"/usr/bin/ardevo", at("clip.mp4")});
  EXPECT_EQ(harness.shell.titlebar_themes().at("main"), TitlebarTheme::dark);
  EXPECT_EQ(harness.shell.focus_listener_count("main"), 1u);
  EXPECT_EQ(TITLEBAR_THEME.load().theme, "dark");
  EXPECT_FALSE(TITLEBAR_THEME.load().glass);
  EXPECT_EQ(harness.shell.events_named("open-files").at(0).payload,
            nlohmann::json::array({at("clip.mp4")}));
}

// With no main window, no title-bar request is made and no focus watcher is added.
TEST_F(OpenFiles, SetupWithoutAMainWindowSkipsTheTitleBar) {
  setup_app(harness.shell, harness.states, {"/usr/bin/ardevo"});
  EXPECT_TRUE(harness.shell.titlebar_requests().empty());
  EXPECT_EQ(harness.shell.focus_listener_count("main"), 0u);
}

// The statics keep the shell and states alive for the callback stored during setup. Delivery to
// every page shows as an empty target, with the payload ffmpeg_progress_payload builds. _Exit
// skips destructors, so the exit code is the only result.
TEST_F(OpenFiles, SetupRoutesFfmpegProgressToEveryPage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The progress slot keeps the first callback of the process: test in a child.
  EXPECT_EXIT(
      {
        static RecordingShell shell;
        static SharedStates states;
        setup_app(shell, states, {"/usr/bin/ardevo"});
        report_ffmpeg_progress({"download", 10, 100});
        const auto events = shell.events_named("ffmpeg-progress");
        const bool delivered = events.size() == 1 && events[0].target.empty() &&
                               events[0].payload == ffmpeg_progress_payload({"download", 10, 100});
        std::_Exit(delivered ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ardevo::testing
