// The live translation window and the subtitle strip above other windows:
// each exists at most once, asking again brings it forward, and the strip
// closes with the live translation window.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/shell.h"

namespace ardevo {

class CommandRegistry;

inline constexpr std::string_view LIVE_TRANSLATE_WINDOW = "live-translate";
inline constexpr std::string_view LIVE_SUBTITLE_WINDOW = "live-subtitle";

// Logical pixels of the subtitle strip and its gap above the monitor's bottom.
inline constexpr double SUBTITLE_WIDTH = 960;
inline constexpr double SUBTITLE_HEIGHT = 180;
inline constexpr double SUBTITLE_BOTTOM_GAP = 96;

// Gives a newly built live translation window its title-bar focus watcher.
using LiveWindowDressing = std::function<void(Shell&, const std::string& window_label)>;

// The strip's top-left corner in logical pixels: centred across the
// monitor's full area (physical pixels and scale), its bottom edge
// SUBTITLE_BOTTOM_GAP above the monitor's bottom edge. None for a scale that
// is not a finite positive number.
std::optional<std::pair<double, double>> subtitle_window_position(const WindowGeometry& monitor);

WindowSpec live_translate_window_spec(bool english);
WindowSpec live_subtitle_window_spec(bool english);

// Un-minimises, shows and focuses the window when it exists; failed requests
// are ignored. Answers whether it exists. Main thread.
bool reveal_live_window(Shell& shell, std::string_view label);

// The commands' bodies; they run on a task worker and hand window work to the
// main thread.
std::expected<void, std::string> open_live_translate_window(Shell& shell,
                                                            const LiveWindowDressing& dress);
std::expected<void, std::string> open_live_subtitle_window(Shell& shell);

// open_live_translate_window and open_live_subtitle_window.
void register_live_window_commands(CommandRegistry& registry, LiveWindowDressing dress);

}  // namespace ardevo
