/*
 * Tests the two live-translation windows: their fixed window specs in Japanese and English, where
 * the subtitle strip is placed, and how the open functions behave against a RecordingShell. The
 * shell records each window it creates, each focus and close request, and can be told to fail the
 * next create. The open calls must either build a window or bring back the one with the same
 * label. Closing the live window also closes the strip, but closing the strip does not close the
 * live window.
 */
#include "live_translate/live_windows.h"

#include <gtest/gtest.h>

#include "config/app_config.h"
#include "fakes/recording_shell.h"

namespace ardevo {
namespace {

using testing::RecordingShell;

// The strip is 960 by 180 and sits 96 logical pixels above the bottom. Positions are in logical
// pixels: the physical size is divided by the scale factor. Example: 3840x2160 at 1.5 is 2560x1440
// logical, so x = (2560 − 960) / 2 = 800 and y = 1440 − 180 − 96 = 1164. The monitor's origin is
// added, so a monitor at x 1920 gives 2400. A narrow 800-wide monitor gives a negative x of −80. A
// scale of 0 gives no position at all.
TEST(LiveWindows, subtitle_strip_sits_centred_96_px_above_the_primary_monitors_bottom) {
  struct Case {
    WindowGeometry monitor;
    std::optional<std::pair<double, double>> expected;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1080, 1.0}, std::pair{480.0, 804.0}},
      {{0, 0, 3840, 2160, 1.5}, std::pair{800.0, 1164.0}},
      {{0, 0, 3840, 2160, 2.0}, std::pair{480.0, 804.0}},
      // A primary monitor right of another one, and one above the origin.
      {{1920, 0, 1920, 1080, 1.0}, std::pair{2400.0, 804.0}},
      {{0, -1080, 1920, 1080, 1.0}, std::pair{480.0, -276.0}},
      // The full area counts even when it is narrower than the strip.
      {{0, 0, 800, 600, 1.0}, std::pair{-80.0, 324.0}},
      {{0, 0, 1920, 1080, 0.0}, std::nullopt},
  };
  // The failure message prints the monitor's origin, size and scale, so the failing row can be
  // found.
  for (const Case& c : cases) {
    EXPECT_EQ(subtitle_window_position(c.monitor), c.expected)
        << c.monitor.x << "," << c.monitor.y << " " << c.monitor.width << "x" << c.monitor.height
        << " @" << c.monitor.scale_factor;
  }
}

// Titles follow the boolean argument: false gives the Japanese title and true gives the English
// one. Every other field is the same in both languages.
TEST(LiveWindows, windows_carry_their_fixed_settings_and_titles_in_both_languages) {
  const WindowSpec live = live_translate_window_spec(false);
  EXPECT_EQ(live.label, "live-translate");
  EXPECT_EQ(live.page, "live-translate.html");
  EXPECT_EQ(live.title, "ライブ配信同時翻訳");
  EXPECT_EQ(std::pair(live.width, live.height), std::pair(500.0, 680.0));
  EXPECT_EQ(std::pair(live.min_width, live.min_height), std::pair(360.0, 260.0));
  EXPECT_TRUE(live.transparent && live.resizable && live.shadow);
  EXPECT_FALSE(live.decorations || live.always_on_top);
  EXPECT_EQ(live.browser_args, WEBVIEW_BROWSER_ARGS);
  // The translate window has no preset position, so the system places it.
  EXPECT_FALSE(live.position.has_value());
  EXPECT_EQ(live_translate_window_spec(true).title, "Live stream translation");

  // Unlike the translate window, the strip stays on top and has no shadow.
  const WindowSpec strip = live_subtitle_window_spec(false);
  EXPECT_EQ(strip.label, "live-subtitle");
  EXPECT_EQ(strip.page, "live-subtitle.html");
  EXPECT_EQ(strip.title, "字幕ウィンドウ");
  EXPECT_EQ(std::pair(strip.width, strip.height), std::pair(960.0, 180.0));
  EXPECT_EQ(std::pair(strip.min_width, strip.min_height), std::pair(320.0, 90.0));
  EXPECT_TRUE(strip.transparent && strip.resizable && strip.always_on_top);
  EXPECT_FALSE(strip.decorations || strip.shadow);
  EXPECT_EQ(strip.browser_args, WEBVIEW_BROWSER_ARGS);
  EXPECT_EQ(live_subtitle_window_spec(true).title, "Subtitle window");
}

// With a known primary monitor the strip is created at the computed position. When the shell
// reports no monitor, the strip is created with no position.
TEST(LiveWindows, subtitle_strip_is_placed_by_the_primary_monitor_or_left_to_the_system) {
  RecordingShell shell;
  shell.set_primary_monitor(WindowGeometry{0, 0, 3840, 2160, 1.5});
  ASSERT_TRUE(open_live_subtitle_window(shell).has_value());
  ASSERT_EQ(shell.created_windows().size(), 1u);
  EXPECT_EQ(shell.created_windows()[0].position, std::pair(800.0, 1164.0));

  RecordingShell unknown_monitor;
  ASSERT_TRUE(open_live_subtitle_window(unknown_monitor).has_value());
  ASSERT_EQ(unknown_monitor.created_windows().size(), 1u);
  EXPECT_FALSE(unknown_monitor.created_windows()[0].position.has_value());
}

// A second open of a label that already exists creates nothing. It asks the shell to unminimize,
// show and focus that window, in that order. The dressing callback runs only when a window is
// first created, so it counts 1 after two opens.
TEST(LiveWindows, asking_again_reveals_the_existing_window_instead_of_building_one) {
  RecordingShell shell;
  int dressed = 0;
  const LiveWindowDressing dress = [&](Shell&, const std::string& label) {
    EXPECT_EQ(label, "live-translate");
    ++dressed;
  };
  ASSERT_TRUE(open_live_translate_window(shell, dress).has_value());
  ASSERT_TRUE(open_live_translate_window(shell, dress).has_value());
  ASSERT_TRUE(open_live_subtitle_window(shell).has_value());
  ASSERT_TRUE(open_live_subtitle_window(shell).has_value());

  EXPECT_EQ(shell.created_windows().size(), 2u);
  EXPECT_EQ(dressed, 1);
  EXPECT_EQ(shell.focus_requests(),
            (std::vector<std::string>{"unminimize:live-translate", "show:live-translate",
                                      "focus:live-translate", "unminimize:live-subtitle",
                                      "show:live-subtitle", "focus:live-subtitle"}));
}

// Closing the strip leaves the live window and sends no close request. Closing the live window
// asks for the strip to close.
TEST(LiveWindows, destroying_the_live_window_closes_the_strip_but_not_the_other_way_round) {
  RecordingShell shell;
  ASSERT_TRUE(open_live_translate_window(shell, nullptr).has_value());
  ASSERT_TRUE(open_live_subtitle_window(shell).has_value());

  shell.close_window("live-subtitle");
  EXPECT_TRUE(shell.window_exists("live-translate"));
  EXPECT_TRUE(shell.close_requests().empty());

  // The strip is reopened here because the first close removed it.
  ASSERT_TRUE(open_live_subtitle_window(shell).has_value());
  shell.close_window("live-translate");
  EXPECT_EQ(shell.close_requests(), std::vector<std::string>{"live-subtitle"});
  EXPECT_FALSE(shell.window_exists("live-subtitle"));

  // Without a strip the listener asks nothing.
  ASSERT_TRUE(open_live_translate_window(shell, nullptr).has_value());
  // With no strip open, closing the live window adds no close request, so the count stays at 1.
  shell.close_window("live-translate");
  EXPECT_EQ(shell.close_requests().size(), 1u);
}

// When create fails, the error is the shell's own text, unchanged. The dressing callback is not
// called for a window that was never built.
TEST(LiveWindows, a_window_the_shell_cannot_build_fails_with_the_shells_own_text) {
  RecordingShell shell;
  shell.fail_next_create_window("a window labelled live-translate already exists");
  int dressed = 0;
  const auto opened =
      open_live_translate_window(shell, [&](Shell&, const std::string&) { ++dressed; });
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "a window labelled live-translate already exists");
  EXPECT_EQ(dressed, 0);

  shell.fail_next_create_window("cannot open display");
  const auto strip = open_live_subtitle_window(shell);
  ASSERT_FALSE(strip.has_value());
  EXPECT_EQ(strip.error(), "cannot open display");
}

}  // namespace
}  // namespace ardevo
