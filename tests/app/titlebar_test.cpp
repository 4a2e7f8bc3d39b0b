/*
 * Tests how a theme text and a glass flag become a title-bar appearance, and how Titlebars sends
 * that appearance to a backend. A recording backend stands in for the window system. It keeps
 * every applied appearance, the focus listeners by window label, and delayed work, which the test
 * runs by hand with run_delayed. Titlebars writes each application into one shared
 * TitlebarThemeSlot. On focus loss with glass, it reads that slot back, applies it at once and
 * schedules a second application 120 ms later. The last tests run the same path against the
 * recording shell, where the delay is real time, and through the registered page command.
 */
#include "app/titlebar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "core/call_harness.h"

namespace ardevo::testing {
namespace {

using namespace std::chrono_literals;

// One apply call as the recording backend saw it: the window label and the whole appearance, so
// tests can compare both.
struct AppliedTitlebar {
  std::string window;
  TitlebarAppearance appearance;
};

// Records what the title-bar code asks of the window system; delayed work is
// kept for the test to run.
class RecordingTitlebarBackend : public TitlebarBackend {
 public:
  // Keeps every call in order, so tests can check both how many applications happened and to which
  // window.
  void apply(const std::string& window_label, const TitlebarAppearance& appearance) override {
    applied.push_back({window_label, appearance});
  }
  void watch_focus(const std::string& window_label,
                   std::function<void(bool focused)> listener) override {
    // A multimap, so a window watched twice keeps two listeners and change_focus calls both.
    listeners.emplace(window_label, std::move(listener));
  }
  void run_later(std::chrono::milliseconds delay, std::function<void()> work) override {
    // Nothing runs here; the delay is kept only so a test can check it, e.g. 120ms, and the work
    // waits for run_delayed.
    delayed.emplace_back(delay, std::move(work));
  }

  // Plays the window system's focus signal: every listener registered for the label is called, and
  // none if the label was never watched.
  void change_focus(const std::string& window_label, bool focused) {
    auto [first, last] = listeners.equal_range(window_label);
    for (auto it = first; it != last; ++it) it->second(focused);
  }
  void run_delayed() {
    // The queue is moved out first, so work scheduled while these run lands in a fresh queue and
    // waits for the next call; clear leaves the moved-from vector in a known empty state.
    auto due = std::move(delayed);
    delayed.clear();
    for (auto& [delay, work] : due) work();
  }

  std::vector<AppliedTitlebar> applied;
  std::multimap<std::string, std::function<void(bool)>> listeners;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
};

// Expected colour words; in the cases below, frame colours are NONE whenever glass is on.
constexpr std::uint32_t WHITE = 0x00FFFFFF;
constexpr std::uint32_t BLACK = 0x00000000;
constexpr std::uint32_t NONE = 0xFFFFFFFE;

TEST(TitlebarAppearance, ColoursAndAccentFollowThemeAndGlass) {
  struct Case {
    std::string_view theme;
    bool glass;
    TitlebarTheme scheme;
    std::uint32_t frame;
    std::uint32_t text;
    std::uint32_t accent_state;
    std::uint32_t gradient;
  };
  // Without glass the frame takes the theme's solid colour and the accent is all zero. With glass
  // the frame is NONE, the accent state is 4, and the gradient is 0x80FFFFFF for light or
  // 0x80000000 for dark. Every text other than "light", including the empty one, gives the dark
  // results.
  const Case cases[] = {
      {"light", false, TitlebarTheme::light, WHITE, BLACK, 0, 0},
      {"dark", false, TitlebarTheme::dark, BLACK, WHITE, 0, 0},
      {"light", true, TitlebarTheme::light, NONE, BLACK, 4, 0x80FFFFFF},
      {"dark", true, TitlebarTheme::dark, NONE, WHITE, 4, 0x80000000},
      // Only the exact text "light" is light.
      {"Light", false, TitlebarTheme::dark, BLACK, WHITE, 0, 0},
      {"Light", true, TitlebarTheme::dark, NONE, WHITE, 4, 0x80000000},
      {"", false, TitlebarTheme::dark, BLACK, WHITE, 0, 0},
      {"", true, TitlebarTheme::dark, NONE, WHITE, 4, 0x80000000},
      {"light ", false, TitlebarTheme::dark, BLACK, WHITE, 0, 0},
      {"sepia", true, TitlebarTheme::dark, NONE, WHITE, 4, 0x80000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "theme \"" << c.theme << "\" glass " << c.glass);
    const TitlebarAppearance appearance = titlebar_appearance(c.theme, c.glass);
    EXPECT_EQ(appearance.scheme, c.scheme);
    // Both frame fields get the same colour, and the text colour is the opposite of the frame.
    EXPECT_EQ(appearance.colors, (TitlebarColors{c.frame, c.frame, c.text}));
    // backdrop_type is 1 in every theme and glass combination tested.
    EXPECT_EQ(appearance.backdrop_type, 1u);
    EXPECT_EQ(appearance.accent, (AccentPolicy{c.accent_state, 0, c.gradient, 0}));
  }
}

TEST(TitlebarAppearance, EveryApplicationReplacesTheOneRecordWhateverTheWindow) {
  auto backend = std::make_shared<RecordingTitlebarBackend>();
  // A fresh slot holds an empty theme and glass off; the focus tests rely on this to do nothing
  // before any application.
  TitlebarThemeSlot record;
  EXPECT_EQ(record.load().theme, "");
  EXPECT_FALSE(record.load().glass);

  const Titlebars titlebars(backend, record);
  titlebars.apply_titlebar_theme("main", "light", true);
  // The slot is one record for all windows: this call for player-1 overwrites the pair that was
  // set while applying to main.
  titlebars.apply_titlebar_theme("player-1", "Light", false);
  // The stored theme keeps the case it was sent with, yet the appearance applied for "Light" is
  // dark.
  EXPECT_EQ(record.load().theme, "Light");
  EXPECT_FALSE(record.load().glass);
  ASSERT_EQ(backend->applied.size(), 2u);
  EXPECT_EQ(backend->applied[0].window, "main");
  EXPECT_EQ(backend->applied[0].appearance, titlebar_appearance("light", true));
  EXPECT_EQ(backend->applied[1].window, "player-1");
  EXPECT_EQ(backend->applied[1].appearance.scheme, TitlebarTheme::dark);
}

TEST(TitlebarFocus, LosingTheFocusWithGlassAppliesAtOnceAndAgainAfter120ms) {
  auto backend = std::make_shared<RecordingTitlebarBackend>();
  TitlebarThemeSlot record;
  const Titlebars titlebars(backend, record);
  // Only registers a focus listener for main with the backend; nothing is applied until the focus
  // changes.
  titlebars.watch_titlebar_focus("main");
  // The pair came from another window's page; the watcher re-applies it all the same.
  titlebars.apply_titlebar_theme("player-1", "light", true);
  // Drops the direct application, so only the applications caused by focus are counted below.
  backend->applied.clear();

  // Focus loss while the slot holds glass on gives one immediate application to the watched window
  // and one task queued for 120 ms.
  backend->change_focus("main", false);
  ASSERT_EQ(backend->applied.size(), 1u);
  EXPECT_EQ(backend->applied[0].window, "main");
  EXPECT_EQ(backend->applied[0].appearance, titlebar_appearance("light", true));
  ASSERT_EQ(backend->delayed.size(), 1u);
  EXPECT_EQ(backend->delayed[0].first, 120ms);

  // The delayed task applies the same appearance a second time to the same window.
  backend->run_delayed();
  ASSERT_EQ(backend->applied.size(), 2u);
  EXPECT_EQ(backend->applied[1].window, "main");
  EXPECT_EQ(backend->applied[1].appearance, titlebar_appearance("light", true));
}

TEST(TitlebarFocus, TheDelayedApplicationKeepsTheThemeOfTheFocusLossButRereadsGlass) {
  auto backend = std::make_shared<RecordingTitlebarBackend>();
  TitlebarThemeSlot record;
  const Titlebars titlebars(backend, record);
  titlebars.watch_titlebar_focus("main");

  titlebars.apply_titlebar_theme("main", "light", true);
  // The focus loss captures the theme light; the dark application that follows changes the slot,
  // but the delayed work still uses light.
  backend->change_focus("main", false);
  titlebars.apply_titlebar_theme("main", "dark", true);  // a theme change within the delay
  backend->applied.clear();
  backend->run_delayed();
  ASSERT_EQ(backend->applied.size(), 1u);
  EXPECT_EQ(backend->applied[0].appearance, titlebar_appearance("light", true));

  backend->change_focus("main", false);
  // Glass turned off before the delay ends: the delayed work reads glass again from the slot and
  // applies nothing, while the slot keeps the new pair.
  titlebars.apply_titlebar_theme("main", "dark", false);  // glass off within the delay
  backend->applied.clear();
  backend->run_delayed();
  EXPECT_TRUE(backend->applied.empty());
  EXPECT_EQ(record.load().theme, "dark");
  EXPECT_FALSE(record.load().glass);
}

TEST(TitlebarFocus, NothingHappensOnFocusGainOrWithoutGlass) {
  auto backend = std::make_shared<RecordingTitlebarBackend>();
  TitlebarThemeSlot record;
  const Titlebars titlebars(backend, record);
  titlebars.watch_titlebar_focus("main");

  backend->change_focus("main", false);  // before any application: empty theme, no glass
  titlebars.apply_titlebar_theme("main", "light", false);
  // Glass is off in the slot, so this loss applies nothing and queues nothing.
  backend->change_focus("main", false);
  titlebars.apply_titlebar_theme("main", "light", true);
  // Glass is on, but focus is gained, so again nothing happens.
  backend->change_focus("main", true);
  EXPECT_EQ(backend->applied.size(), 2u);  // the two direct applications only
  EXPECT_TRUE(backend->delayed.empty());
}

TEST(TitlebarFocus, OnTheShellTheDelayedApplicationComesFromAThreadAbout120msLater) {
  RecordingShell shell;
  shell.add_window("main");
  TitlebarThemeSlot record;
  // shell_titlebar_backend turns the recording shell into a backend, so the delay here is real
  // time rather than a queue the test runs by hand.
  const Titlebars titlebars(shell_titlebar_backend(shell), record);
  titlebars.watch_titlebar_focus("main");
  ASSERT_EQ(shell.focus_listener_count("main"), 1u);
  titlebars.apply_titlebar_theme("main", "light", true);

  const auto lost = std::chrono::steady_clock::now();
  shell.change_focus("main", false);
  // Two requests come at once: the direct application and the immediate one on focus loss; the
  // third must come later.
  EXPECT_EQ(shell.titlebar_requests().size(), 2u);
  // Polls every 5 ms for up to 5 s, so a slow machine still passes while a hang still ends the
  // loop.
  while (shell.titlebar_requests().size() < 3 &&
         std::chrono::steady_clock::now() - lost < 5s) {
    std::this_thread::sleep_for(5ms);
  }
  const auto requests = shell.titlebar_requests();
  ASSERT_EQ(requests.size(), 3u);
  // The delayed request is timestamped at least 120 ms after the loss; no upper bound is checked
  // beyond the 5 s wait.
  EXPECT_GE(requests[2].at - lost, 120ms);
  for (const auto& request : requests) {
    EXPECT_EQ(request.window, "main");
    EXPECT_EQ(request.theme, TitlebarTheme::light);
  }
}

TEST(TitlebarCommand, SyncAppliesThePageThemeToTheCallingWindow) {
  CallHarness harness;
  register_titlebar_commands(harness.registry);
  harness.shell.add_window("player-3");
  // The origin names player-3, so the theme goes to that window and not to main, and it is also
  // stored in the global TITLEBAR_THEME slot.
  const auto answer = harness.call("sync_titlebar_color_command",
                                   JsonBody{R"({"theme":"light","glass":false})"}, {},
                                   {"player-3", "player-3"});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, Answer::Kind::json);
  // A successful sync answers JSON null.
  EXPECT_EQ(answer->text, "null");
  EXPECT_EQ(harness.shell.titlebar_themes().at("player-3"), TitlebarTheme::light);
  EXPECT_EQ(TITLEBAR_THEME.load().theme, "light");

  // glass is required: a body without it is refused with an invalid-args error that names the key
  // and the command.
  const auto missing_glass =
      harness.call("sync_titlebar_color_command", JsonBody{R"({"theme":"dark"})"});
  ASSERT_TRUE(missing_glass);
  EXPECT_EQ(missing_glass->kind, Answer::Kind::error);
  EXPECT_NE(missing_glass->text.find("invalid args `glass` for command `sync_titlebar_color_command`"),
            std::string::npos)
      << missing_glass->text;
}

}  // namespace
}  // namespace ardevo::testing
