/*
 * Tests the shell commands the pages call: opening links in the system handler, granting access to
 * a media file, and refusing calls from an unknown window. The fixture builds a temp folder with a
 * media file, a text file, a directory named like media and a dangling symlink. It calls the
 * commands with JSON arguments through a CallHarness. The recording shell logs what was opened or
 * allowed and can be told to fail, so both success and error texts are checked.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/new_windows.h"
#include "app/start_up.h"
#include "core/call_harness.h"
#include "core/file_checks.h"

namespace ardevo::testing {
namespace {

namespace fs = std::filesystem;

class ShellCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("ardevo-shell-commands-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "media" / "sub");
    fs::create_directories(dir / "folder.mp4");
    std::ofstream(dir / "media" / "a.mp4") << "x";
    std::ofstream(dir / "media" / "notes.txt") << "x";
    fs::create_symlink(dir / "media" / "gone.mp4", dir / "media" / "broken.mp4");
    register_shell_commands(harness.registry);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string at(const std::string& name) const { return (dir / name).string(); }

  std::optional<Answer> call(const std::string& command, const nlohmann::json& args) {
    return harness.call_json(command, args.dump());
  }

  fs::path dir;
  CallHarness harness;
};

TEST_F(ShellCommands, only_http_and_https_urls_go_to_the_system_handler_trimmed) {
  struct Case {
    std::string url;
    std::optional<std::string> opened;  // none: refused as "Invalid URL"
  };
  const Case cases[] = {
      {"https://example.com/a?b=c", "https://example.com/a?b=c"},
      {" \t\u3000http://example.com/ \n", "http://example.com/"},
      {"http://", "http://"},
      {"HTTPS://example.com/", std::nullopt},
      {"Http://example.com/", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ftp://example.com/", std::nullopt},
      {"", std::nullopt},
      {"x https://example.com/", std::nullopt},
  };
  // Only accepted URLs reach the shell, in the order they were called.
  std::vector<std::string> expected_opened;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto answer = call("open_external_url", {{"url", c.url}});
    ASSERT_TRUE(answer);
    if (c.opened) {
      EXPECT_EQ(answer->text, "null");
      expected_opened.push_back(*c.opened);
    } else {
      EXPECT_EQ(answer->kind, Answer::Kind::error);
      EXPECT_EQ(answer->text, "Invalid URL");
    }
  }
  EXPECT_EQ(harness.shell.opened(), expected_opened);
}

// The shell's own text follows the fixed prefix.
TEST_F(ShellCommands, a_failing_system_handler_is_reported_with_its_text) {
  harness.shell.fail_open_with_system("no handler for https");
  const auto answer = call("open_external_url", {{"url", "https://example.com/"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, Answer::Kind::error);
  EXPECT_EQ(answer->text, "Couldn't open the browser: no handler for https");
}

// Each grant adds the file and its parent folder, and granting the same file twice records it
// twice. The answer is the file's version as a JSON string.
TEST_F(ShellCommands, allowing_a_file_grants_it_and_its_folder_without_subfolders) {
  for (const std::string name : {"media/a.mp4", "media/notes.txt", "media/a.mp4"}) {
    SCOPED_TRACE(name);
    const auto answer = call("allow_video", {{"path", at(name)}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Answer::Kind::json);
    EXPECT_EQ(answer->text, nlohmann::json(file_version(at(name))).dump());
  }
  EXPECT_EQ(harness.shell.allowed_files(),
            (std::vector<fs::path>{at("media/a.mp4"), at("media/notes.txt"), at("media/a.mp4")}));
  EXPECT_EQ(harness.shell.allowed_directories(),
            (std::vector<fs::path>{at("media"), at("media"), at("media")}));
}

// Folders, missing files, a dangling symlink, a path with a leading space and an empty path all
// fail with File not found, and nothing is granted.
TEST_F(ShellCommands, allowing_something_that_is_not_an_existing_file_grants_nothing) {
  for (const std::string& path : {at("folder.mp4"), at("media/missing.mp4"), at("media/broken.mp4"),
                                  at("media"), " " + at("media/a.mp4"), std::string()}) {
    SCOPED_TRACE(path);
    const auto answer = call("allow_video", {{"path", path}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Answer::Kind::error);
    EXPECT_EQ(answer->text, "File not found");
  }
  EXPECT_TRUE(harness.shell.allowed_files().empty());
  EXPECT_TRUE(harness.shell.allowed_directories().empty());
}

// With no folder part the parent path is empty, so only the file is granted, still relative as
// given.
TEST_F(ShellCommands, a_relative_path_without_a_folder_part_grants_the_file_alone) {
  const fs::path before = fs::current_path();
  fs::current_path(dir / "media");
  const auto answer = call("allow_video", {{"path", "a.mp4"}});
  fs::current_path(before);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text, nlohmann::json(file_version(at("media/a.mp4"))).dump());
  EXPECT_EQ(harness.shell.allowed_files(), (std::vector<fs::path>{"a.mp4"}));
  EXPECT_TRUE(harness.shell.allowed_directories().empty());
}

// The grant answers the file's version: the same text for an unchanged file,
// another once it is written again, even at the same size.
TEST_F(ShellCommands, allowing_a_file_answers_its_version_which_a_rewrite_changes) {
  // Answers the version, or JSON null when the call fails or answers something other than json.
  const auto version = [&] {
    const auto answer = call("allow_video", {{"path", at("media/a.mp4")}});
    return answer && answer->kind == Answer::Kind::json ? nlohmann::json::parse(answer->text)
                                                         : nlohmann::json();
  };
  // A known time long past: the rewrite below then moves the time even where
  // the kernel stamps files at the clock tick and the fixture was written in
  // the same tick.
  fs::last_write_time(at("media/a.mp4"),
                      fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{
                          std::chrono::sys_days{std::chrono::year{2001} / 9 / 9}}));
  const nlohmann::json first = version();
  ASSERT_TRUE(first.is_string());
  EXPECT_EQ(first.get<std::string>(), file_version(at("media/a.mp4")));
  EXPECT_EQ(version(), first);
  // Moving the write time by one nanosecond alone changes the version, so the version follows the
  // timestamp at full resolution.
  fs::last_write_time(at("media/a.mp4"), fs::last_write_time(at("media/a.mp4")) + std::chrono::nanoseconds(1));
  EXPECT_NE(version(), first);
  std::ofstream(at("media/a.mp4")) << "y";
  const nlohmann::json rewritten = version();
  EXPECT_NE(rewritten, first);
  EXPECT_EQ(rewritten.get<std::string>(), file_version(at("media/a.mp4")));
}

// With an empty caller label, both window-bound commands answer window not found even though their
// arguments are valid.
TEST_F(ShellCommands, the_calling_window_must_be_known) {
  for (const std::string command : {"take_window_open_path", "sync_titlebar_color_command"}) {
    SCOPED_TRACE(command);
    const auto answer = harness.call(command, JsonBody{R"({"theme":"dark","glass":false})"}, {},
                                     {"", ""});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Answer::Kind::error);
    EXPECT_EQ(answer->text, "window not found");
  }
}

// The child sets LANGUAGE before its first message and uses the fixture copied into the forked
// process. Each refusal and failure text checked has its Japanese form.
TEST_F(ShellCommands, messages_are_japanese_when_the_user_interface_is) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The language is decided once per process, so this runs in a child.
  EXPECT_EXIT(
      {
        setenv("LANGUAGE", "ja_JP", 1);
        bool all = call("open_external_url", {{"url", "ftp://x"}})->text == "不正な URL です";
        harness.shell.fail_open_with_system("E");
        all = all && call("open_external_url", {{"url", "http://x"}})->text ==
                         "ブラウザを開けませんでした: E";
        all = all && call("allow_video", {{"path", at("folder.mp4")}})->text ==
                         "ファイルが見つかりません";
        all = all && call("open_in_new_window", {{"path", at("media/notes.txt")}})->text ==
                         "この形式は開けません。動画・音声・画像ファイルを指定してください。";
        harness.shell.fail_next_create_window("E");
        all = all && call("open_in_new_window", nlohmann::json::object())->text ==
                         "別窓を開けませんでした: E";
        std::_Exit(all ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ardevo::testing
