/*
 * Describes and drives the study window: a frameless split window with the remote player on the
 * left and the local study panel on the right. Opening either builds the window from its spec, or
 * restores and focuses the existing one and may navigate its player. Panel commands reach the
 * player either as a navigation or as an evaluated script call. Player events are forwarded to the
 * panel only when they come from the player webview.
 */
#include "youtube_study/study_window.h"

#include "config/app_config.h"
#include "core/messages.h"
#include "core/utf8_text.h"
#include "youtube_study/caption_script.h"
#include "youtube_study/layout.h"
#include "youtube_study/load_failed_page.h"
#include "youtube_study/messages.h"
#include "youtube_study/url_rules.h"

namespace ardevo {
namespace {

// Maps the URL rules onto the shell's verdicts one to one; any other value falls through to
// refuse.
NavigationVerdict player_verdict(std::string_view url, NavigationFrame frame) {
  switch (youtube_player_navigation(url, frame)) {
    case PlayerNavigation::allow:
      return NavigationVerdict::allow;
    case PlayerNavigation::open_externally:
      return NavigationVerdict::open_externally;
    case PlayerNavigation::refuse:
      break;
  }
  return NavigationVerdict::refuse;
}

}  // namespace

SplitWindowSpec youtube_study_window_spec(std::string player_url) {
  SplitWindowSpec spec;
  WindowSpec& window = spec.window;
  window.label = YOUTUBE_STUDY_WINDOW;
  window.title = youtube_study_messages::text(youtube_study_messages::WINDOW_TITLE);
  window.width = 1400;
  window.height = 860;
  window.min_width = 900;
  window.min_height = 520;
  window.decorations = false;
  window.transparent = true;
  window.resizable = true;
  window.focus = true;
  window.browser_args = WEBVIEW_BROWSER_ARGS;

  spec.remote.label = YOUTUBE_STUDY_PLAYER;
  spec.remote.url = std::move(player_url);
  spec.remote.document_script = std::string(YOUTUBE_STUDY_INIT_SCRIPT);
  spec.remote.bridged_command = "youtube_study_event";
  // Bridged calls go to youtube_study_event, and only from pages that may_send_study_events
  // accepts.
  spec.remote.may_call = may_send_study_events;
  spec.remote.navigation = player_verdict;
  spec.remote.load_failed_page = player_load_failed_page;
  spec.local_label = YOUTUBE_STUDY_PANEL;
  spec.local_page = "youtube-study.html";
  // The layout callback receives the window's size and returns the player box and then the panel
  // box.
  spec.layout = [](double width, double height) {
    const StudyWindowLayout layout = study_window_layout(width, height);
    return std::pair{layout.player, layout.panel};
  };
  return spec;
}

std::expected<void, std::string> open_youtube_study_window(Shell& shell,
                                                           const std::optional<std::string>& url,
                                                           const WindowDressing& dress) {
  // An existing window is reused, so this function never builds a second one under this label.
  // Unminimize and focus results are ignored, so their failure does not block a navigation.
  if (shell.window_exists(YOUTUBE_STUDY_WINDOW)) {
    (void)shell.unminimize_window(YOUTUBE_STUDY_WINDOW);
    (void)shell.focus_window(YOUTUBE_STUDY_WINDOW);
    // A missing or blank url leaves the player where it is. If the player webview is gone, the
    // call succeeds without navigating.
    if (url && !trim_unicode_whitespace(*url).empty() && shell.webview_exists(YOUTUBE_STUDY_PLAYER)) {
      return shell.navigate_webview(YOUTUBE_STUDY_PLAYER, normalize_youtube_url(*url));
    }
    return {};
  }
  // With no url, normalize_youtube_url of an empty string opens the player on the YouTube home
  // address.
  auto created = shell.create_split_window(youtube_study_window_spec(normalize_youtube_url(url.value_or(""))));
  if (!created) return created;
  // Dressing applies only to a newly created window, never to a reused one.
  if (dress) dress(shell, std::string(YOUTUBE_STUDY_WINDOW));
  return {};
}

// The command's JSON text is inlined as the call's argument. The && guard makes the expression do
// nothing when the page has not defined __ardvControl. dump throws on strings that are not valid
// UTF-8.
std::string youtube_control_expression(const nlohmann::json& command) {
  return "window.__ardvControl && window.__ardvControl(" + command.dump() + ");";
}

std::expected<void, std::string> youtube_study_control(Shell& shell, const nlohmann::json& command) {
  if (!shell.webview_exists(YOUTUBE_STUDY_PLAYER)) {
    return std::unexpected(text(youtube_study_messages::YOUTUBE_NOT_OPEN));
  }
  if (command.is_object()) {
    const auto type = command.find("type");
    // Navigation is handled by the shell rather than the page. The url is normalised, and a
    // missing or non-string url leads to the home page.
    if (type != command.end() && type->is_string() && type->get<std::string>() == "navigate") {
      const auto url = command.find("url");
      const std::string text = url != command.end() && url->is_string() ? url->get<std::string>() : "";
      return shell.navigate_webview(YOUTUBE_STUDY_PLAYER, normalize_youtube_url(text));
    }
  }
  std::string expression;
  // A dump failure is returned as error text instead of escaping the command.
  try {
    expression = youtube_control_expression(command);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  return shell.evaluate_in_webview(YOUTUBE_STUDY_PLAYER, expression);
}

std::expected<void, std::string> youtube_study_event(Shell& shell, std::string_view caller_webview,
                                                     const nlohmann::json& payload) {
  // Only the player webview may post events. Any other caller, the panel included, gets "not
  // allowed" in English.
  if (caller_webview != YOUTUBE_STUDY_PLAYER) {
    return std::unexpected(std::string(youtube_study_messages::NOT_ALLOWED));
  }
  shell.emit_to(YOUTUBE_STUDY_PANEL, YOUTUBE_STUDY_EVENT, payload);
  return {};
}

}  // namespace ardevo
