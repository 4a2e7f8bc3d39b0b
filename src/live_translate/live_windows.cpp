/*
 * Builds the window specifications for the live translation window and the subtitle strip, and
 * opens each one through the shell from a command worker. Each opening first visits the main
 * thread to reveal an existing window with that label, and makes a second visit to create the
 * window only if none was found. The live translation window gets a destroy watcher that closes
 * the subtitle strip, so the strip never outlives it. register_live_window_commands exposes both
 * openings as commands that answer JSON null or the error text.
 */
#include "live_translate/live_windows.h"

#include <cmath>

#include "config/app_config.h"
#include "core/command_table.h"
#include "core/messages.h"
#include "shell/main_thread.h"

namespace ardevo {
namespace {

// Settings shared by both windows: borderless, transparent, resizable, with the webview browser
// arguments. Size, minimum size, shadow and always-on-top are left to each caller.
WindowSpec live_window_spec(std::string_view label, std::string_view page, std::string title) {
  WindowSpec spec;
  spec.label = std::string(label);
  spec.page = std::string(page);
  spec.title = std::move(title);
  spec.transparent = true;
  spec.decorations = false;
  spec.resizable = true;
  spec.browser_args = WEBVIEW_BROWSER_ARGS;
  return spec;
}

// Maps an opening result onto a command answer: JSON null on success, otherwise the same error
// text unchanged.
CommandResult null_or_error(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(done.error());
  return nlohmann::json(nullptr);
}

}  // namespace

std::optional<std::pair<double, double>> subtitle_window_position(const WindowGeometry& monitor) {
  const double scale = monitor.scale_factor;
  // std::isfinite rejects NaN and infinities, and the second test rejects zero and negative
  // scales, so the divisions below never see a bad divisor.
  if (!std::isfinite(scale) || scale <= 0) return std::nullopt;
  // Example: a monitor at x 0 with width 3840 and scale 2 is 1920 logical pixels wide, so x =
  // (1920 - 960) / 2 = 480. With height 2160, y = 1080 - 180 - 96 = 804.
  const double x = monitor.x / scale + (monitor.width / scale - SUBTITLE_WIDTH) / 2;
  const double y = monitor.y / scale + monitor.height / scale - SUBTITLE_HEIGHT - SUBTITLE_BOTTOM_GAP;
  return std::pair{x, y};
}

WindowSpec live_translate_window_spec(bool english) {
  WindowSpec spec = live_window_spec(LIVE_TRANSLATE_WINDOW, "live-translate.html",
                                     english ? "Live stream translation" : "ライブ配信同時翻訳");
  spec.width = 500;
  spec.height = 680;
  spec.min_width = 360;
  spec.min_height = 260;
  spec.shadow = true;
  return spec;
}

WindowSpec live_subtitle_window_spec(bool english) {
  WindowSpec spec = live_window_spec(LIVE_SUBTITLE_WINDOW, "live-subtitle.html",
                                     english ? "Subtitle window" : "字幕ウィンドウ");
  spec.width = SUBTITLE_WIDTH;
  spec.height = SUBTITLE_HEIGHT;
  spec.min_width = 320;
  spec.min_height = 90;
  spec.shadow = false;
  spec.always_on_top = true;
  return spec;
}

bool reveal_live_window(Shell& shell, std::string_view label) {
  // The unminimise, show and focus results are discarded, so the answer only says whether the
  // label exists.
  if (!shell.window_exists(label)) return false;
  (void)shell.unminimize_window(label);
  (void)shell.show_window(label);
  (void)shell.focus_window(label);
  return true;
}

// Reveal and creation are two separate visits to the main thread, so two
// calls at nearly the same time may both go on to create; the shell then
// refuses the second with its text that the label already exists.
std::expected<void, std::string> open_live_translate_window(Shell& shell,
                                                            const LiveWindowDressing& dress) {
  bool revealed = false;
  (void)run_on_main_and_wait(shell, [&]() -> std::expected<void, std::string> {
    revealed = reveal_live_window(shell, LIVE_TRANSLATE_WINDOW);
    return {};
  });
  if (revealed) return {};
  // The language is read only when the window is created, so a window that is revealed keeps the
  // title it was made with.
  const WindowSpec spec = live_translate_window_spec(ui_is_english());
  return run_on_main_and_wait(shell, [&]() -> std::expected<void, std::string> {
    if (auto created = shell.create_window(spec); !created) return created;
    // An empty LiveWindowDressing is skipped. When one is given, it runs only after creation
    // succeeded.
    if (dress) dress(shell, spec.label);
    // The watcher checks that the strip exists before asking it to close, so destroying the
    // translation window with no strip open does nothing.
    shell.watch_window_destroyed(spec.label, [&shell] {
      if (shell.window_exists(LIVE_SUBTITLE_WINDOW)) {
        (void)shell.request_window_close(LIVE_SUBTITLE_WINDOW);
      }
    });
    return {};
  });
}

std::expected<void, std::string> open_live_subtitle_window(Shell& shell) {
  bool revealed = false;
  (void)run_on_main_and_wait(shell, [&]() -> std::expected<void, std::string> {
    revealed = reveal_live_window(shell, LIVE_SUBTITLE_WINDOW);
    return {};
  });
  if (revealed) return {};
  WindowSpec spec = live_subtitle_window_spec(ui_is_english());
  return run_on_main_and_wait(shell, [&]() -> std::expected<void, std::string> {
    // If no primary monitor is reported, position is left as the spec built it. An invalid scale
    // stores an empty optional.
    if (const auto monitor = shell.primary_monitor()) spec.position = subtitle_window_position(*monitor);
    return shell.create_window(spec);
  });
}

void register_live_window_commands(CommandRegistry& registry, LiveWindowDressing dress) {
  // `dress` is copied into the lambda so it stays valid after registration returns.
  registry.add("open_live_translate_window",
               [dress](const CommandArgs&, CommandContext& context) -> CommandResult {
                 return null_or_error(open_live_translate_window(context.shell, dress));
               });
  registry.add("open_live_subtitle_window", [](const CommandArgs&, CommandContext& context) {
    return null_or_error(open_live_subtitle_window(context.shell));
  });
}

}  // namespace ardevo
