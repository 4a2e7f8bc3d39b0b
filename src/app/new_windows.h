// Further player windows: open_in_new_window builds a window labelled
// player-N that shows the player page and may hand it one media file, which
// its page collects with take_window_open_path.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/shell.h"

namespace ardevo {

class CommandRegistry;
struct SharedStates;

// Hands out player window numbers 1, 2, ... each exactly once.
class PlayerWindowCounter {
 public:
  std::uint64_t take() { return next_.fetch_add(1, std::memory_order_seq_cst); }

 private:
  std::atomic<std::uint64_t> next_{1};
};

// The process-wide counter behind the player-N labels.
extern PlayerWindowCounter PLAYER_WINDOW_COUNTER;

// "player-" and the number in decimal.
std::string player_window_label(std::uint64_t number);

// Sets the web-view settings profile of a window built in code to
// WEBVIEW_BROWSER_ARGS, replacing whatever was set before.
WindowSpec& apply_browser_args(WindowSpec& spec);

// The settings of a further player window, without its position.
WindowSpec player_window_spec(std::string label);

// 48.0 * scale truncated toward zero into 32 bits: saturating at the range's
// ends, 0 for NaN.
std::int32_t new_window_offset(double scale);
// The logical position of a window about 48 logical pixels right of and below
// a window at physical (x, y) with `scale`. None when the scale is not a
// finite positive number, which counts as a failed read.
std::optional<std::pair<double, double>> offset_window_position(int x, int y, double scale);

// The window a new one is placed beside: the first that reports the focus,
// else `main`, else none.
std::optional<std::string> choose_reference_window(const Shell& shell);

// open_in_new_window on a counter of the caller's. Runs on a task worker; the
// window work goes to the main thread and this waits for it.
std::expected<void, std::string> open_in_new_window(Shell& shell, SharedStates& states,
                                                    PlayerWindowCounter& counter,
                                                    const std::optional<std::string>& path);

// The path registered for the window, removed; none when there is none.
std::optional<std::string> take_window_open_path(SharedStates& states,
                                                 std::string_view window_label);

// open_in_new_window and take_window_open_path.
void register_new_window_commands(CommandRegistry& registry);

}  // namespace ardevo
