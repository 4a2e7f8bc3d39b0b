/*
 * Checks the access table built from the application configuration. It covers which command each
 * window, webview and page origin may call, how grants are counted per command, how permission
 * identifiers follow command names, and how label patterns with a star match. The table is built
 * once through build_app_config and shared by every test through table(). The default permission
 * set is compared with command_specs, so a command added to one list and not the other fails here.
 * The last test pins a few values of the built configuration.
 */
#include <gtest/gtest.h>

#include <set>

#include "config/app_config.h"
#include "core/command_table.h"

namespace ardevo {
namespace {

// Built on first use and kept for the life of the process; value() throws when the build reports
// an error, which fails the first test that asks for the table.
const AccessTable& table() {
  static const AccessTable built = build_app_config().value().access;
  return built;
}

// One access question (the caller's window label, webview label and page URL, and the command
// name) together with whether the table should allow it.
struct AclCase {
  const char* window;
  const char* webview;
  const char* page_url;
  const char* command;
  bool allowed;
};

TEST(AccessTable, matrix) {
  constexpr const char* app = "app://localhost/index.html";
  constexpr const char* yt = "https://www.youtube.com/watch?v=abc";
  constexpr const char* yt_mobile = "https://m.youtube.com/watch?v=abc";
  // Local pages are the app scheme on exactly localhost. Remote grants exist only for
  // youtube_study_event from the study player webview, over https on the two listed hosts, with no
  // port or :443, and the host is matched without regard to case. Longer hosts, user info before
  // the host, other ports, plain http, the bare domain and a host that only appears in the path
  // are refused. Command names are matched with case, and "player-" alone still matches the player
  // pattern.
  const AclCase cases[] = {
      {"main", "main", app, "take_open_paths", true},
      {"main", "main", app, "youtube_study_event", false},
      {"player-7", "player-7", app, "list_browser_dir", true},
      {"player-7", "player-7", app, "youtube_study_event", false},
      {"player-", "player-", app, "allow_video", true},
      {"xplayer-7", "xplayer-7", app, "allow_video", false},
      {"live-translate", "live-translate", app, "live_translate_start", true},
      {"live-subtitle", "live-subtitle", app, "event.listen", true},
      {"youtube-study", "youtube-study-panel", app, "youtube_study_control", true},
      {"youtube-study", "youtube-study-panel", app, "lookup_english_word", true},
      {"youtube-study", "youtube-study-panel", app, "youtube_study_event", false},
      {"youtube-study", "youtube-study-player", yt, "youtube_study_event", true},
      {"youtube-study", "youtube-study-player", yt_mobile, "youtube_study_event", true},
      {"youtube-study", "youtube-study-player", "https://WWW.YouTube.com/", "youtube_study_event", true},
      {"youtube-study", "youtube-study-player", "https://www.youtube.com:443/x", "youtube_study_event", true},
      {"youtube-study", "youtube-study-player", yt, "take_open_paths", false},
      {"youtube-study", "youtube-study-player", yt, "event.listen", false},
      {"youtube-study", "youtube-study-player", "https://www.youtube.com.attacker.example/", "youtube_study_event", false},
      {"youtube-study", "youtube-study-player", "https://www.youtube.com@attacker.example/", "youtube_study_event", false},
      {"youtube-study", "youtube-study-player", "https://www.youtube.com:8443/", "youtube_study_event", false},
      {"youtube-study", "youtube-study-player", "http://www.youtube.com/", "youtube_study_event", false},
      {"youtube-study", "youtube-study-player", "https://youtube.com/", "youtube_study_event", false},
      {"youtube-study", "youtube-study-player", "https://evil.example/https://www.youtube.com/", "youtube_study_event", false},
      {"youtube-study", "other-view", yt, "youtube_study_event", false},
      {"youtube-study", "youtube-study-player", app, "youtube_study_event", true},
      {"main", "main", yt, "take_open_paths", false},
      {"main", "main", "https://example.com/", "allow_video", false},
      {"main", "main", "app://localhost.evil/index.html", "allow_video", false},
      {"main", "main", "app://localhostx/index.html", "allow_video", false},
      {"main", "main", "http://localhost/index.html", "allow_video", false},
      {"main", "main", app, "notion_check", true},
      {"main", "main", app, "notion_add_study_record", true},
      {"main", "main", app, "open_containing_folder", false},
      {"live-translate", "live-translate", app, "live_engine_choose_folder", false},
      {"main", "main", app, "window.toggle_maximize", true},
      {"main", "main", app, "window.maximize", false},
      {"main", "main", app, "window.create", false},
      {"main", "main", app, "Take_open_paths", false},
      {"other", "other", app, "take_open_paths", false},
  };
  for (const auto& c : cases) {
    // classify_origin reduces the URL to the origin the table matches against; check then gets the
    // command, both labels and that origin.
    const auto result = table().check(c.command, c.window, c.webview, classify_origin(c.page_url));
    EXPECT_EQ(result.has_value(), c.allowed)
        << c.window << " / " << c.webview << " / " << c.page_url << " / " << c.command;
    // The refusal text is checked only when a refusal was expected and came; it names the command
    // exactly as given.
    if (!c.allowed && !result) {
      EXPECT_EQ(result.error(), std::string("Command ") + c.command + " not allowed by ACL");
    }
  }
}

TEST(AccessTable, grants_follow_the_capabilities) {
  // Each default command has exactly one local grant, and that grant covers five window patterns.
  for (std::string_view command : default_permission_set_commands()) {
    const auto grants = table().grants_for(command);
    ASSERT_EQ(grants.size(), 1u) << command;
    EXPECT_TRUE(grants[0].local);
    EXPECT_EQ(grants[0].windows.size(), 5u);
  }
  // youtube_study_event has three grants: the local one first, then the two remote patterns in
  // this order.
  const auto events = table().grants_for("youtube_study_event");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(events[0].local);
  EXPECT_EQ(events[1].remote_pattern, "https://www.youtube.com/*");
  EXPECT_EQ(events[2].remote_pattern, "https://m.youtube.com/*");
  // Keys are one per default command, one for youtube_study_event, and one per granted shell key.
  EXPECT_EQ(table().key_count(), default_permission_set_commands().size() + 1u + granted_shell_keys().size());
}

// Every command of the table but the player's own event command is granted,
// and nothing else but the two commands the table does not serve.
TEST(Permissions, the_default_set_grants_exactly_the_tables_page_commands) {
  // Starts from the two names that are outside command_specs; a multiset, so a name listed twice
  // shows up as a mismatch.
  std::multiset<std::string_view> expected = {"notion_check", "notion_add_study_record"};
  for (const CommandSpec& spec : command_specs()) {
    if (spec.name != "youtube_study_event") expected.insert(spec.name);
  }
  const auto listed = default_permission_set_commands();
  EXPECT_EQ(std::multiset<std::string_view>(listed.begin(), listed.end()), expected);
}

TEST(Permissions, identifiers_follow_the_command_names) {
  const auto permissions = app_permissions();
  // One permission per default command plus one for the event command, which comes last.
  EXPECT_EQ(permissions.size(), default_permission_set_commands().size() + 1u);
  EXPECT_EQ(permission_id_for_command("take_open_paths"), "allow-take-open-paths");
  // Identifiers are allow- followed by the name with underscores turned to dashes; a trailing
  // _command is dropped, so sync_titlebar_color_command gives allow-sync-titlebar-color.
  EXPECT_EQ(permission_id_for_command("sync_titlebar_color_command"), "allow-sync-titlebar-color");
  EXPECT_EQ(permissions.back().identifier, "allow-youtube-study-event");
}

// The star matches any run of characters, the empty one included, but the rest of the pattern must
// match at both ends: a-b-cd fails a*c because it does not end in c.
TEST(LabelPatterns, star_matches_any_run) {
  EXPECT_TRUE(label_matches("player-12", "player-*"));
  EXPECT_TRUE(label_matches("player-", "player-*"));
  EXPECT_FALSE(label_matches("player", "player-*"));
  EXPECT_TRUE(label_matches("a-b-c", "a*c"));
  EXPECT_FALSE(label_matches("a-b-cd", "a*c"));
  EXPECT_TRUE(label_matches("main", "main"));
  EXPECT_FALSE(label_matches("main2", "main"));
}

// Pins the identity, the main window's size limits and three counts; the browser arguments, the
// security policy and the asset paths are checked by size only.
TEST(Configuration, holds_the_identity_window_and_policy) {
  const AppConfig config = build_app_config().value();
  EXPECT_EQ(config.product_name, "Ardevo Free");
  EXPECT_EQ(config.identifier, "com.tovaro.velparo.free");
  EXPECT_EQ(config.browser_args.size(), 132u);
  EXPECT_EQ(config.content_security_policy.size(), 393u);
  EXPECT_EQ(config.asset_paths.size(), 21u);
  EXPECT_EQ(config.main_window.label, "main");
  EXPECT_EQ(config.main_window.width, 1280);
  EXPECT_EQ(config.main_window.min_height, 480);
}

}  // namespace
}  // namespace ardevo
