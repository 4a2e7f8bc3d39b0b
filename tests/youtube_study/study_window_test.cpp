/*
 * Drives the study window functions against a recording shell that keeps each window build,
 * navigation, focus request, script evaluation and event, and can fail the next build or
 * navigation. The first open builds a split window holding the remote player and the local panel.
 * Later opens reuse that window, restore and focus it, and navigate only for non-blank text.
 * Control commands need the player to be open, and events are relayed only from the player to the
 * panel.
 */
#include "youtube_study/study_window.h"

#include <gtest/gtest.h>

#include "fakes/recording_shell.h"

namespace ardevo {
namespace {

using testing::RecordingShell;

TEST(YoutubeStudyWindow, opens_once_then_restores_and_navigates_only_for_a_non_blank_url) {
  RecordingShell shell;
  int dressed = 0;
  // Counts calls to the dressing hook, which must receive the outer window's label and run only
  // when a window is built.
  const WindowDressing dress = [&](Shell&, const std::string& label) {
    EXPECT_EQ(label, "youtube-study");
    ++dressed;
  };
  ASSERT_TRUE(open_youtube_study_window(shell, std::nullopt, dress));
  const auto built = shell.created_split_windows();
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built[0].window.width, 1400);
  EXPECT_EQ(built[0].window.height, 860);
  EXPECT_FALSE(built[0].window.decorations);
  EXPECT_EQ(built[0].remote.label, "youtube-study-player");
  EXPECT_EQ(built[0].remote.url, "https://www.youtube.com/");
  EXPECT_EQ(built[0].local_label, "youtube-study-panel");
  EXPECT_EQ(built[0].local_page, "youtube-study.html");
  EXPECT_EQ(built[0].remote.bridged_command, "youtube_study_event");
  EXPECT_FALSE(built[0].remote.document_script.empty());
  // The layout maps the window size to the two views; the second view is the panel, 504 wide
  // starting at x = 896.
  EXPECT_EQ(built[0].layout(1400, 860).second, (ViewBox{896, 0, 504, 860}));
  EXPECT_EQ(dressed, 1);

  // Whitespace-only text restores and focuses the window without navigating, while the search text
  // does navigate.
  ASSERT_TRUE(open_youtube_study_window(shell, std::string("   "), dress));
  ASSERT_TRUE(open_youtube_study_window(shell, std::string("cats and dogs"), dress));
  EXPECT_EQ(shell.created_split_windows().size(), 1u);
  EXPECT_EQ(dressed, 1);
  const auto navigations = shell.navigations();
  ASSERT_EQ(navigations.size(), 2u);  // the first load, then the search
  EXPECT_EQ(navigations[1].second, "https://www.youtube.com/results?search_query=cats+and+dogs");
  // Every open call, blank or not, first unminimizes and then focuses the window, so two calls
  // give four requests.
  EXPECT_EQ(shell.focus_requests(),
            (std::vector<std::string>{"unminimize:youtube-study", "focus:youtube-study",
                                      "unminimize:youtube-study", "focus:youtube-study"}));

  shell.fail_next_navigation("navigation broke");
  // A failed navigation is reported with the shell's own text.
  auto failed = open_youtube_study_window(shell, std::string("abc_DEF-123"), dress);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "navigation broke");

  shell.close_window("youtube-study");
  // Once the window is closed, the next open builds a new one and loads the video address directly
  // as the player's URL.
  ASSERT_TRUE(open_youtube_study_window(shell, std::string("abc_DEF-123"), dress));
  ASSERT_EQ(shell.created_split_windows().size(), 2u);
  EXPECT_EQ(shell.created_split_windows()[1].remote.url,
            "https://www.youtube.com/watch?v=abc_DEF-123");
}

TEST(YoutubeStudyWindow, a_failed_build_is_reported_with_the_shell_text) {
  RecordingShell shell;
  shell.fail_next_create_window("no display");
  // An empty dressing hook is passed here; a failed build must leave no window behind.
  auto failed = open_youtube_study_window(shell, std::nullopt, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no display");
  EXPECT_FALSE(shell.window_exists("youtube-study"));
}

TEST(YoutubeStudyControl, needs_the_player_and_evaluates_every_command_but_navigate) {
  RecordingShell shell;
  // Before any window exists, every command type is refused, navigate included.
  for (const char* command : {R"({"type":"navigate","url":"x"})", R"({"type":"seek","time":3})"}) {
    auto refused = youtube_study_control(shell, nlohmann::json::parse(command));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "YouTube isn't open");
  }
  ASSERT_TRUE(open_youtube_study_window(shell, std::nullopt, {}));

  // A missing or non-string url goes to the home page, and an eleven-character id becomes a watch
  // address.
  const std::pair<const char*, const char*> navigations[] = {
      {R"({"type":"navigate"})", "https://www.youtube.com/"},
      {R"({"type":"navigate","url":5})", "https://www.youtube.com/"},
      {R"({"type":"navigate","url":"abc_DEF-123"})", "https://www.youtube.com/watch?v=abc_DEF-123"},
  };
  for (const auto& [command, address] : navigations) {
    ASSERT_TRUE(youtube_study_control(shell, nlohmann::json::parse(command)));
    EXPECT_EQ(shell.navigations().back().second, address) << command;
  }
  // Anything else, including non-objects and a type that differs only in case, is passed as JSON
  // to the player's control function, with object keys in sorted order.
  const std::pair<const char*, const char*> evaluated[] = {
      {R"({"type":"loop","start":10,"end":14})",
       R"(window.__ardvControl && window.__ardvControl({"end":14,"start":10,"type":"loop"});)"},
      {R"({"type":"Navigate","url":"x"})",
       R"(window.__ardvControl && window.__ardvControl({"type":"Navigate","url":"x"});)"},
      {R"("toggle")", R"(window.__ardvControl && window.__ardvControl("toggle");)"},
      {"7", R"(window.__ardvControl && window.__ardvControl(7);)"},
  };
  for (const auto& [command, script] : evaluated) {
    ASSERT_TRUE(youtube_study_control(shell, nlohmann::json::parse(command)));
    EXPECT_EQ(shell.evaluations().back().first, "youtube-study-player");
    EXPECT_EQ(shell.evaluations().back().second, script);
  }
  // Four navigations: the first load plus the three navigate commands; the evaluated commands
  // added none.
  EXPECT_EQ(shell.navigations().size(), 4u);
}

TEST(YoutubeStudyEvent, relays_only_from_the_player_and_only_to_the_panel) {
  RecordingShell shell;
  const auto payload = nlohmann::json::parse(R"({"type":"time","videoId":"v","extra":[1]})");
  // The panel, other windows and an empty label are all refused, and nothing is emitted.
  for (const char* caller : {"youtube-study-panel", "main", "player-2", ""}) {
    auto refused = youtube_study_event(shell, caller, payload);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "not allowed");
  }
  EXPECT_TRUE(shell.events().empty());
  ASSERT_TRUE(youtube_study_event(shell, "youtube-study-player", payload));
  const auto events = shell.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "youtube-study-panel");
  EXPECT_EQ(events[0].name, "youtube-study://event");
  // The payload is relayed unchanged, extra fields included.
  EXPECT_EQ(events[0].payload, payload);
}

}  // namespace
}  // namespace ardevo
