/*
 * Opens extra player windows, each labelled from a shared counter and placed at an offset from the
 * focused window or, failing that, the main one. A media path meant for the new window is stored
 * under its label in the shared states before the window is built. The window's page later takes
 * that path once, by its own label, through the second command.
 */
#include "app/new_windows.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "app/shell_messages.h"
#include "app/titlebar.h"
#include "config/app_config.h"
#include "core/command_table.h"
#include "core/shared_states.h"
#include "files/media_kind.h"
#include "shell/main_thread.h"

namespace ardevo {

// The counter the registered command draws labels from; open_in_new_window takes the counter as an
// argument, so its callers choose which one to use.
PlayerWindowCounter PLAYER_WINDOW_COUNTER;

namespace {

// Scaled by the window's scale factor before use: at scale 2 it becomes 96.
constexpr double OFFSET_LOGICAL_PIXELS = 48.0;

}  // namespace

// Number 3 gives "player-3".
std::string player_window_label(std::uint64_t number) {
  return "player-" + std::to_string(number);
}

WindowSpec& apply_browser_args(WindowSpec& spec) {
  spec.browser_args.assign(WEBVIEW_BROWSER_ARGS);
  return spec;
}

WindowSpec player_window_spec(std::string label) {
  WindowSpec spec;
  spec.label = std::move(label);
  spec.page = "index.html";
  spec.title.assign(DISPLAY_NAME);
  spec.width = 1280;
  spec.height = 860;
  spec.min_width = 760;
  spec.min_height = 480;
  spec.decorations = false;
  spec.transparent = true;
  spec.resizable = true;
  spec.focus = true;
  return spec;
}

// Scale 1.25 gives 60 and scale 2 gives 96; a NaN product gives 0, and an infinite one is clamped
// to the int32 maximum.
std::int32_t new_window_offset(double scale) {
  const double offset = OFFSET_LOGICAL_PIXELS * scale;
  if (std::isnan(offset)) return 0;
  // Both bounds are exact doubles, so the cast of the clamped value truncates
  // toward zero like any in-range conversion.
  return static_cast<std::int32_t>(std::clamp(offset, -2147483648.0, 2147483647.0));
}

// Zero, negative or non-finite scales give nullopt, which leaves the new window's position unset.
// For x 100, y 50 and scale 2, the offset is 96 and the result is (98, 73).
std::optional<std::pair<double, double>> offset_window_position(int x, int y, double scale) {
  if (!std::isfinite(scale) || scale <= 0) return std::nullopt;
  const double offset = new_window_offset(scale);
  return std::pair{(x + offset) / scale, (y + offset) / scale};
}

// The first focused label in the shell's order wins; "main" is used only when no window reports
// focus.
std::optional<std::string> choose_reference_window(const Shell& shell) {
  for (const auto& label : shell.window_labels()) {
    // A window whose focus cannot be asked counts as not focused.
    if (auto focused = shell.window_has_focus(label); focused && *focused) return label;
  }
  if (shell.window_exists("main")) return std::string("main");
  return std::nullopt;
}

std::expected<void, std::string> open_in_new_window(Shell& shell, SharedStates& states,
                                                    PlayerWindowCounter& counter,
                                                    const std::optional<std::string>& path) {
  // The number is spent first, so a refused call uses one up too.
  const std::string label = player_window_label(counter.take());
  if (path) {
    if (!is_media_file(*path)) return std::unexpected(text(shell_messages::UNSUPPORTED_FORMAT));
    // Stored before the window exists, so its page always finds it.
    std::scoped_lock guard(states.pending_window_open_paths.lock);
    states.pending_window_open_paths.paths.insert_or_assign(label, *path);
  }

  WindowSpec spec = player_window_spec(label);
  apply_browser_args(spec);
  // Runs on the main thread and waits for it; spec is captured by reference, so the position set
  // there reaches create_window. Without a reference window or its geometry, the shell places the
  // window itself.
  auto built = run_on_main_and_wait(shell, [&shell, &spec]() -> std::expected<void, std::string> {
    if (const auto reference = choose_reference_window(shell)) {
      if (const auto geometry = shell.window_geometry(*reference)) {
        spec.position = offset_window_position(geometry->x, geometry->y, geometry->scale_factor);
      }
    }
    // A creation error is returned as is, so only windows that were created get their titlebar
    // styled.
    if (auto created = shell.create_window(spec); !created) return created;
    apply_titlebar_theme(shell, spec.label, "dark", false);
    watch_titlebar_focus(shell, spec.label);
    return {};
  });
  if (!built) return std::unexpected(text(shell_messages::NEW_WINDOW_FAILED, built.error()));
  return {};
}

std::optional<std::string> take_window_open_path(SharedStates& states,
                                                 std::string_view window_label) {
  std::scoped_lock guard(states.pending_window_open_paths.lock);
  // Extracting removes the entry, so a second call for the same label returns nothing.
  auto entry = states.pending_window_open_paths.paths.extract(std::string(window_label));
  if (entry.empty()) return std::nullopt;
  return std::move(entry.mapped());
}

void register_new_window_commands(CommandRegistry& registry) {
  registry.add("open_in_new_window",
               [](const CommandArgs& args, CommandContext& context) -> CommandResult {
                 auto opened = open_in_new_window(context.shell, context.states,
                                                  PLAYER_WINDOW_COUNTER, args.optional_text("path"));
                 if (!opened) return std::unexpected(std::move(opened.error()));
                 return nlohmann::json(nullptr);
               });
  registry.add("take_window_open_path",
               [](const CommandArgs&, CommandContext& context) -> CommandResult {
                 // The label comes from the calling window, not from the arguments, so a page can
                 // only take the path stored for itself.
                 const std::string& window_label = context.origin.window_label;
                 if (window_label.empty()) {
                   return std::unexpected(std::string(shell_messages::CALLING_WINDOW_NOT_FOUND));
                 }
                 auto path = take_window_open_path(context.states, window_label);
                 return path ? nlohmann::json(std::move(*path)) : nlohmann::json(nullptr);
               });
}

}  // namespace ardevo
