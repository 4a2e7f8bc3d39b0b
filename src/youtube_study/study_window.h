// The study window as the shell builds it, and the commands that open and
// drive it.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/shell.h"
#include "youtube_study/youtube_study.h"

namespace ardevo {

// The window with the player on `player_url` and the study panel.
SplitWindowSpec youtube_study_window_spec(std::string player_url);

// Builds the window, or restores, focuses and (with a non-blank url)
// navigates the one that exists. Main thread.
std::expected<void, std::string> open_youtube_study_window(Shell& shell,
                                                           const std::optional<std::string>& url,
                                                           const WindowDressing& dress);

// The expression the player evaluates for a command other than "navigate".
std::string youtube_control_expression(const nlohmann::json& command);

std::expected<void, std::string> youtube_study_control(Shell& shell, const nlohmann::json& command);

std::expected<void, std::string> youtube_study_event(Shell& shell, std::string_view caller_webview,
                                                     const nlohmann::json& payload);

}  // namespace ardevo
