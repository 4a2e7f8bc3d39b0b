/*
 * Checks how extra player windows are opened. The offset helpers turn a scale factor into a
 * whole-pixel step and a reference position into logical coordinates, and they are tested as plain
 * functions. The fixture then drives open_in_new_window through a CallHarness, sharing its shell,
 * its states and a PlayerWindowCounter. It inspects the windows the recording shell built, the
 * paths left for take_window_open_path, and the error texts. Labels come from the counter, so the
 * order of calls within a test decides the player-N numbers.
 */
#include "app/new_windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app/start_up.h"
#include "app/titlebar.h"
#include "config/app_config.h"
#include "core/call_harness.h"

namespace ardevo::testing {
namespace {

namespace fs = std::filesystem;

// The offset is 48 times the scale, truncated toward zero: 1.1 gives 52.8, which becomes 52, and
// -1.1 gives -52. NaN maps to 0, and the infinities and 1e300 clamp to the 32-bit limits.
TEST(NewWindowPosition, TheOffsetIs48LogicalPixelsTruncatedAndSaturated) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double scale;
    std::int32_t offset;
  };
  const Case cases[] = {
      {1.0, 48},  {1.5, 72},         {1.1, 52},          {1.25, 60},
      {2.0, 96},  {0.0, 0},          {-1.1, -52},        {nan, 0},
      {inf, 2147483647}, {-inf, -2147483647 - 1}, {1e300, 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(new_window_offset(c.scale), c.offset);
  }
}

// The position is the reference in physical pixels plus the scaled offset, divided back by the
// scale. At 1.5 the offset is 72, so 100+72=172 and 50+72=122, which divided by 1.5 give about
// 114.67 and 81.33.
TEST(NewWindowPosition, TheNewWindowLiesBesideTheReferenceInLogicalPixels) {
  const auto at_scale_1 = offset_window_position(100, 50, 1.0);
  ASSERT_TRUE(at_scale_1);
  EXPECT_DOUBLE_EQ(at_scale_1->first, 148.0);
  EXPECT_DOUBLE_EQ(at_scale_1->second, 98.0);

  const auto at_scale_1_5 = offset_window_position(100, 50, 1.5);
  ASSERT_TRUE(at_scale_1_5);
  EXPECT_DOUBLE_EQ(at_scale_1_5->first, 172.0 / 1.5);
  EXPECT_DOUBLE_EQ(at_scale_1_5->second, 122.0 / 1.5);
  EXPECT_NEAR(at_scale_1_5->first, 114.67, 0.005);
  EXPECT_NEAR(at_scale_1_5->second, 81.33, 0.005);

  // At 1.1 the truncated offset of 52 is used, so x is 52/1.1 rather than 53/1.1.
  const auto at_scale_1_1 = offset_window_position(0, 0, 1.1);  // d = 52, not 53
  ASSERT_TRUE(at_scale_1_1);
  EXPECT_DOUBLE_EQ(at_scale_1_1->first, 52.0 / 1.1);

  // Negative coordinates are offset the same way: -1920+48 = -1872 and -10+48 = 38.
  const auto negative = offset_window_position(-1920, -10, 1.0);  // a monitor left of the primary
  ASSERT_TRUE(negative);
  EXPECT_DOUBLE_EQ(negative->first, -1872.0);
  EXPECT_DOUBLE_EQ(negative->second, 38.0);

  // The sum is taken in double, so the 32-bit maximum plus 48 comes out as 2147483695 instead of
  // wrapping.
  const auto extreme = offset_window_position(2147483647, 2147483647, 1.0);  // no overflow
  ASSERT_TRUE(extreme);
  EXPECT_DOUBLE_EQ(extreme->first, 2147483695.0);
}

// Zero, negative, NaN and infinite scales give no position at all, rather than a division by that
// scale.
TEST(NewWindowPosition, AScaleThatIsNotAFinitePositiveNumberCountsAsUnreadable) {
  for (const double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(scale);
    EXPECT_FALSE(offset_window_position(100, 50, scale));
  }
}

// apply_browser_args overwrites browser_args with the profile string, while other fields such as
// the title stay as they were set.
TEST(BrowserArgs, TheProfileReplacesWhateverWasSetBefore) {
  WindowSpec spec = player_window_spec("player-9");
  spec.browser_args = "--something-else";
  spec.title = "kept";
  apply_browser_args(spec);
  EXPECT_EQ(spec.browser_args, WEBVIEW_BROWSER_ARGS);
  EXPECT_EQ(spec.browser_args.size(), 132u);
  EXPECT_EQ(spec.title, "kept");
}

// Each test gets a temp folder named after the process id. It holds a directory named folder.mp4,
// a media file and a text file, so the extension alone cannot decide acceptance.
// register_shell_commands makes take_window_open_path callable through the harness.
class NewWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("ardevo-new-windows-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.mp4");
    std::ofstream(dir / "clip.mp4") << "x";
    std::ofstream(dir / "notes.txt") << "x";
    register_shell_commands(harness.registry);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string at(const std::string& name) const { return (dir / name).string(); }

  // Passes the fixture's own counter, so labels within one test count up from player-1.
  std::expected<void, std::string> open(std::optional<std::string> path) {
    return open_in_new_window(harness.shell, harness.states, counter, path);
  }
  // Asks, as the named window, for the path stored for it.
  std::optional<Answer> take_from(const std::string& window) {
    return harness.call("take_window_open_path", JsonBody{"{}"}, {}, {window, window});
  }

  fs::path dir;
  CallHarness harness;
  PlayerWindowCounter counter;
};

// Two pathless calls give player-1 and then player-2. Both are built from the fixed player window
// spec, with the browser profile applied.
TEST_F(NewWindows, EachCallTakesTheNextLabelAndBuildsAPlayerWindow) {
  ASSERT_TRUE(open(std::nullopt));
  ASSERT_TRUE(open(std::nullopt));
  const auto created = harness.shell.created_windows();
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0].label, "player-1");
  EXPECT_EQ(created[1].label, "player-2");
  const WindowSpec& spec = created[0];
  EXPECT_EQ(spec.page, "index.html");
  EXPECT_EQ(spec.title, "Ardevo");
  EXPECT_EQ(spec.width, 1280);
  EXPECT_EQ(spec.height, 860);
  EXPECT_EQ(spec.min_width, 760);
  EXPECT_EQ(spec.min_height, 480);
  EXPECT_FALSE(spec.decorations);
  EXPECT_TRUE(spec.transparent);
  EXPECT_TRUE(spec.resizable);
  EXPECT_TRUE(spec.focus);
  EXPECT_EQ(spec.browser_args, WEBVIEW_BROWSER_ARGS);
  // Nothing was stored for windows opened without a path.
  EXPECT_TRUE(harness.states.pending_window_open_paths.paths.empty());
}

// TITLEBAR_THEME is process-wide, and opening a window leaves it at dark without glass.
TEST_F(NewWindows, ANewWindowGetsTheDarkTitleBarAndItsFocusWatcher) {
  ASSERT_TRUE(open(std::nullopt));
  EXPECT_EQ(harness.shell.titlebar_themes().at("player-1"), TitlebarTheme::dark);
  EXPECT_EQ(harness.shell.focus_listener_count("player-1"), 1u);
  EXPECT_EQ(TITLEBAR_THEME.load().theme, "dark");
  EXPECT_FALSE(TITLEBAR_THEME.load().glass);
}

// The stored path is removed when it is taken, so a second take answers null. Another window's
// take never sees it.
TEST_F(NewWindows, AMediaPathIsHandedToItsWindowOnce) {
  ASSERT_TRUE(open(at("clip.mp4")));
  auto first = take_from("player-1");
  ASSERT_TRUE(first);
  EXPECT_EQ(nlohmann::json::parse(first->text), at("clip.mp4"));
  EXPECT_EQ(take_from("player-1")->text, "null");
  EXPECT_EQ(take_from("main")->text, "null");
}

// The refused paths are a text file, a folder with a media name, a missing file, an empty string,
// and a path with a leading space. Each refusal still uses up a counter number, so after these
// five the next window is player-6.
TEST_F(NewWindows, ARefusedPathSpendsItsNumberAndOpensNothing) {
  for (const std::string& refused : {at("notes.txt"), at("folder.mp4"), at("missing.mp4"),
                                     std::string(), " " + at("clip.mp4")}) {
    SCOPED_TRACE(refused);
    const auto result = open(refused);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "This format can't be opened. Choose a video, audio, or image file.");
  }
  EXPECT_TRUE(harness.shell.created_windows().empty());
  EXPECT_TRUE(harness.states.pending_window_open_paths.paths.empty());
  ASSERT_TRUE(open(std::nullopt));
  EXPECT_EQ(harness.shell.created_windows().at(0).label, "player-6");
}

// A failed build also uses up its number, so the next success is player-2.
TEST_F(NewWindows, AFailedBuildIsReportedWithTheShellsText) {
  harness.shell.fail_next_create_window("no display");
  const auto result = open(std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Couldn't open a new window: no display");
  ASSERT_TRUE(open(std::nullopt));
  EXPECT_EQ(harness.shell.created_windows().at(0).label, "player-2");
}

// The focused window is the reference: player-7 at (400,300) with scale 1.5 gives (400+72)/1.5 and
// (300+72)/1.5. With no window focused, main at (100,50) and scale 1 gives 148 and 98.
TEST_F(NewWindows, TheFocusedWindowIsTheReferenceElseMain) {
  harness.shell.add_window("main", WindowGeometry{100, 50, 1280, 860, 1.0});
  harness.shell.add_window("player-7", WindowGeometry{400, 300, 1280, 860, 1.5});
  harness.shell.set_focused_window("player-7");
  ASSERT_TRUE(open(std::nullopt));
  auto position = harness.shell.created_windows().at(0).position;
  ASSERT_TRUE(position);
  EXPECT_DOUBLE_EQ(position->first, 472.0 / 1.5);
  EXPECT_DOUBLE_EQ(position->second, 372.0 / 1.5);

  harness.shell.set_focused_window("");
  ASSERT_TRUE(open(std::nullopt));
  position = harness.shell.created_windows().at(1).position;
  ASSERT_TRUE(position);
  EXPECT_DOUBLE_EQ(position->first, 148.0);
  EXPECT_DOUBLE_EQ(position->second, 98.0);
}

// When the focus query fails the window counts as unfocused, so the choice falls back to main.
TEST_F(NewWindows, AWindowWhoseFocusCannotBeAskedCountsAsNotFocused) {
  harness.shell.add_window("main", WindowGeometry{100, 50, 1280, 860, 1.0});
  harness.shell.add_window("player-7", WindowGeometry{400, 300, 1280, 860, 1.0});
  harness.shell.set_focused_window("player-7");
  harness.shell.fail_focus_query("player-7");
  EXPECT_EQ(choose_reference_window(harness.shell), "main");
}

// With no window at all, or a main whose geometry cannot be read, the spec is left without a
// position.
TEST_F(NewWindows, WithoutAReadableReferenceTheWindowIsCentred) {
  ASSERT_TRUE(open(std::nullopt));  // no window at all
  EXPECT_FALSE(harness.shell.created_windows().at(0).position);

  harness.shell.add_window("main");  // its geometry cannot be read
  ASSERT_TRUE(open(std::nullopt));
  EXPECT_FALSE(harness.shell.created_windows().at(1).position);
}

// An empty object and an explicit null path both open a window without a path. A number for path
// is rejected with the registry's invalid-args text and builds nothing.
TEST_F(NewWindows, TheCommandTakesAnOptionalTextPath) {
  const auto empty_object = harness.call_json("open_in_new_window", "{}");
  ASSERT_TRUE(empty_object);
  EXPECT_EQ(empty_object->text, "null");
  const auto null_path = harness.call_json("open_in_new_window", R"({"path":null})");
  ASSERT_TRUE(null_path);
  EXPECT_EQ(null_path->text, "null");
  const auto with_path =
      harness.call_json("open_in_new_window", nlohmann::json{{"path", at("clip.mp4")}}.dump());
  ASSERT_TRUE(with_path);
  EXPECT_EQ(with_path->text, "null");

  const auto created = harness.shell.created_windows();
  ASSERT_EQ(created.size(), 3u);
  // The process-wide counter: labels rise by one per call.
  const auto number = [](const WindowSpec& spec) { return std::stoull(spec.label.substr(7)); };
  EXPECT_EQ(number(created[1]), number(created[0]) + 1);
  EXPECT_EQ(number(created[2]), number(created[1]) + 1);
  EXPECT_EQ(nlohmann::json::parse(take_from(created[2].label)->text), at("clip.mp4"));

  const auto wrong_type = harness.call_json("open_in_new_window", R"({"path":5})");
  ASSERT_TRUE(wrong_type);
  EXPECT_EQ(wrong_type->kind, Answer::Kind::error);
  EXPECT_NE(wrong_type->text.find("invalid args `path` for command `open_in_new_window`"),
            std::string::npos)
      << wrong_type->text;
  EXPECT_EQ(harness.shell.created_windows().size(), 3u);
}

}  // namespace
}  // namespace ardevo::testing
