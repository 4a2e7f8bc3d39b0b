/*
 * Builds the table that decides which page may call which command or shell key. app_permissions
 * maps each DEFAULT_SET command to an allow- identifier and adds one for youtube_study_event.
 * app_capabilities states which windows or webviews, from local pages or listed remote URLs,
 * receive which identifiers. build_access_table expands the identifiers into keys and stores one
 * Grant per context under each key. check passes a call when any grant for the key matches the
 * page's origin and its window or webview label by a '*' glob.
 */
#include "config/access.h"

#include <algorithm>
#include <array>

#include "core/ascii.h"

namespace ardevo {
namespace {

// The declared size must follow the list: more initializers than 69 fail to compile. The list
// serves both as the "default" set and as the source of the application permissions.
constexpr std::array<std::string_view, 69> DEFAULT_SET = {
    "allow_video", "prepare_playable_media", "prepare_playable_media_cancel", "pick_media_file",
    "list_audio_files", "list_image_files", "get_desktop_path", "list_browser_dir",
    "list_browser_places", "move_fs_entry", "rename_fs_entry", "delete_fs_entry",
    "extract_zip_archive", "get_dir_total_size", "create_fs_dir", "get_video_thumbnail",
    "get_image_thumbnail", "get_folder_preview_image", "live_translate_info",
    "live_translate_start", "live_translate_stop", "open_live_translate_window",
    "live_translate_bridge_info", "live_translate_open_extension_dir", "translate_texts",
    "translate_texts_cancel", "translate_engine_warmup", "translate_word", "live_engine_status",
    "live_engine_install", "live_engine_install_cancel", "open_youtube_study_window",
    "youtube_study_control", "lookup_english_word", "open_live_subtitle_window",
    "post_study_webhook", "notion_check", "notion_add_study_record", "write_csv_file",
    "ensure_ffmpeg", "get_keyframes", "trim_video", "save_image_file", "save_image_bytes",
    "convert_image_file", "read_waveform_bytes", "get_audio_peaks", "take_open_paths",
    "take_window_open_path", "open_in_new_window", "sync_titlebar_color_command",
    "upload_litterbox", "open_external_url", "read_cursor_png", "read_text_file",
    "write_text_file", "read_sidecar_text", "write_sidecar_text", "open_text_file",
    "open_temp_text_file", "check_upscale_support", "prepare_upscale_runtime", "start_upscale",
    "start_image_upscale", "cancel_upscale", "check_transcript_ready", "start_transcript",
    "cancel_transcript", "recognize_speech_clip",
};

// The shell facilities the application's windows may use from their pages.
// Keys are "<facility>.<operation>", as the shell's page interface sends them.
constexpr std::string_view SHELL_KEYS[] = {
    // window queries
    "window.labels", "window.scale_factor", "window.inner_position", "window.outer_position",
    "window.inner_size", "window.outer_size", "window.is_fullscreen", "window.is_minimized",
    "window.is_maximized", "window.is_focused", "window.is_decorated", "window.is_resizable",
    "window.is_maximizable", "window.is_minimizable", "window.is_closable", "window.is_visible",
    "window.is_enabled", "window.is_always_on_top", "window.title", "window.theme",
    "window.current_monitor", "window.primary_monitor", "window.monitor_from_point",
    "window.available_monitors", "window.cursor_position",
    // window actions
    "window.minimize", "window.toggle_maximize", "window.unmaximize", "window.close",
    "window.start_dragging", "window.set_size", "window.set_min_size", "window.set_position",
    "window.center", "window.set_theme", "window.set_effects", "window.set_fullscreen",
    "window.set_always_on_top",
    // web views
    "webview.labels", "webview.position", "webview.size", "webview.toggle_devtools",
    // application information
    "app.name", "app.version", "app.identifier", "app.shell_version",
    // events
    "event.listen", "event.unlisten", "event.emit", "event.emit_to",
    // paths
    "path.resolve_directory", "path.resolve", "path.normalize", "path.join", "path.dirname",
    "path.extname", "path.basename", "path.is_absolute",
    // dialogs
    "dialog.message", "dialog.open", "dialog.save",
    // notifications
    "notification.is_permission_granted", "notification.request_permission",
    "notification.notify",
};

// Window label patterns for the app-windows capability; "player-*" covers every player-N window.
constexpr std::string_view APP_WINDOWS[] = {"main", "player-*", "live-translate", "live-subtitle",
                                            "youtube-study"};

// The text up to the first '/', '?' or '#', or the whole text when none occurs;
// "localhost/index.html" gives "localhost".
std::string_view authority_of(std::string_view rest) {
  return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace

// For label player-12 and pattern player-*, the star is met at p=7; each later character fails at
// p=8 and backtracks with mark advancing, until l reaches 9 and p equals the pattern size. For
// main2 against main, no star exists and the result is false; "*" matches the empty label.
bool label_matches(std::string_view label, std::string_view pattern) {
  // Glob with '*' only; iterative with back-tracking to the last star.
  std::size_t l = 0, p = 0, star = std::string_view::npos, mark = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

PageOrigin classify_origin(std::string_view page_url) {
  PageOrigin origin;
  origin.url = std::string(page_url);
  constexpr std::string_view app_prefix = "app://";
  if (page_url.starts_with(app_prefix)) {
    origin.local = authority_of(page_url.substr(app_prefix.size())) == "localhost";
  }
  return origin;
}

bool url_matches_pattern(std::string_view url, std::string_view pattern) {
  // Patterns have the form "https://<host>/*".
  constexpr std::string_view scheme = "https://";
  if (!pattern.starts_with(scheme) || !pattern.ends_with("/*")) return false;
  const std::string_view host = pattern.substr(scheme.size(), pattern.size() - scheme.size() - 2);
  if (url.size() < scheme.size() || !equals_ignoring_ascii_case(url.substr(0, scheme.size()), scheme)) {
    return false;
  }
  std::string_view authority = authority_of(url.substr(scheme.size()));
  if (authority.find('@') != std::string_view::npos) return false;  // no user info
  if (authority.ends_with(":443")) authority.remove_suffix(4);
  return lower_ascii(authority) == host;
}

void AccessTable::add_grant(std::string key, Grant grant) {
  // Repeated grants for a key are appended, not merged.
  grants_[std::move(key)].push_back(std::move(grant));
}

std::span<const Grant> AccessTable::grants_for(std::string_view key) const {
  auto found = grants_.find(key);
  // An unknown key yields no grants, so check refuses it.
  if (found == grants_.end()) return {};
  return found->second;
}

std::expected<void, std::string> AccessTable::check(std::string_view key,
                                                    std::string_view window_label,
                                                    std::string_view webview_label,
                                                    const PageOrigin& origin) const {
  for (const Grant& grant : grants_for(key)) {
    // A local grant needs a local origin and a remote grant needs a non-local origin that also
    // matches its pattern, so neither kind of page can use the other's grants.
    const bool context_matches =
        grant.local ? origin.local
                    : (!origin.local && url_matches_pattern(origin.url, grant.remote_pattern));
    if (!context_matches) continue;
    const auto matches = [](std::string_view label, const std::vector<std::string>& patterns) {
      return std::any_of(patterns.begin(), patterns.end(),
                         [label](const std::string& p) { return label_matches(label, p); });
    };
    // Either label is enough, and the first grant that matches ends the search.
    if (matches(window_label, grant.windows) || matches(webview_label, grant.webviews)) return {};
  }
  return std::unexpected("Command " + std::string(key) + " not allowed by ACL");
}

std::string permission_id_for_command(std::string_view command) {
  // The general rule would give allow-sync-titlebar-color-command; this id drops the -command
  // suffix. Any other command maps directly, so take_open_paths becomes allow-take-open-paths.
  if (command == "sync_titlebar_color_command") return "allow-sync-titlebar-color";
  std::string id = "allow-";
  for (char c : command) id += (c == '_' ? '-' : c);
  return id;
}

std::span<const std::string_view> default_permission_set_commands() { return DEFAULT_SET; }

std::span<const std::string_view> granted_shell_keys() { return SHELL_KEYS; }

std::vector<Permission> app_permissions() {
  // youtube_study_event is not in DEFAULT_SET, so "default" never grants it; only a capability
  // naming allow-youtube-study-event does.
  std::vector<Permission> permissions;
  for (std::string_view command : DEFAULT_SET) {
    permissions.push_back({permission_id_for_command(command), std::string(command)});
  }
  permissions.push_back({"allow-youtube-study-event", "youtube_study_event"});
  return permissions;
}

std::vector<Capability> app_capabilities() {
  Capability app_windows;
  app_windows.identifier = "app-windows";
  // Local pages in windows matching APP_WINDOWS get the default set and every shell key; with no
  // remote URLs, remote pages in those windows get none of it.
  app_windows.windows.assign(std::begin(APP_WINDOWS), std::end(APP_WINDOWS));
  app_windows.local = true;
  app_windows.permissions.push_back("default");
  for (std::string_view key : SHELL_KEYS) app_windows.permissions.emplace_back(key);

  Capability player_events;
  player_events.identifier = "youtube-player-events";
  // The YouTube player webview, from local pages or the two YouTube hosts, may call
  // youtube_study_event and nothing else.
  player_events.webviews.emplace_back(YOUTUBE_PLAYER_WEBVIEW);
  player_events.local = true;
  player_events.remote_urls = {"https://www.youtube.com/*", "https://m.youtube.com/*"};
  player_events.permissions.push_back("allow-youtube-study-event");
  return {app_windows, player_events};
}

AccessTable build_access_table(const std::vector<Capability>& capabilities,
                               const std::vector<Permission>& permissions) {
  // What each listed identifier allows: the set "default" stands for its
  // permissions, an application permission for its command, a shell key for
  // itself.
  const auto commands_of = [&](const std::string& id) {
    std::vector<std::string> commands;
    // "default" expands straight from DEFAULT_SET and does not go through the permission list.
    if (id == "default") {
      for (std::string_view command : DEFAULT_SET) commands.emplace_back(command);
      return commands;
    }
    for (const Permission& permission : permissions) {
      if (permission.identifier == id) commands.push_back(permission.command);
    }
    // An identifier that matches no permission is taken as a key itself; this is how shell keys
    // such as window.close enter the table.
    if (commands.empty()) commands.push_back(id);
    return commands;
  };

  AccessTable table;
  for (const Capability& capability : capabilities) {
    std::vector<Grant> contexts;
    // There is one local context when local is set, plus one per remote pattern, and each command
    // receives every context. youtube-player-events gives 3 contexts times 1 command, so 3 grants
    // under youtube_study_event.
    if (capability.local) contexts.push_back({true, {}, capability.windows, capability.webviews});
    for (const std::string& pattern : capability.remote_urls) {
      contexts.push_back({false, pattern, capability.windows, capability.webviews});
    }
    for (const std::string& id : capability.permissions) {
      for (const std::string& command : commands_of(id)) {
        for (const Grant& grant : contexts) table.add_grant(command, grant);
      }
    }
  }
  return table;
}

}  // namespace ardevo
