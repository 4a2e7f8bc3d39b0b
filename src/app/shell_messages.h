// The messages of the shell's own commands, in one place. Each answers the
// text in the message language (ui_is_english()).
#pragma once

#include <string>
#include <string_view>

namespace ardevo::shell_messages {

// open_in_new_window: the path is not a media file.
std::string unsupported_format();
// open_in_new_window: the shell could not build the window.
std::string new_window_failed(std::string_view cause);
// open_external_url: neither "https://" nor "http://".
std::string invalid_url();
// open_external_url: the system's handler failed.
std::string browser_open_failed(std::string_view cause);
// allow_video: no existing regular file at the path.
std::string file_not_found();

// The calling page's window is not known to the shell.
inline constexpr std::string_view CALLING_WINDOW_NOT_FOUND = "window not found";

}  // namespace ardevo::shell_messages
