// The messages of the shell's own commands, Japanese and English, in one place.
#pragma once

#include <string_view>

#include "core/messages.h"

namespace ardevo::shell_messages {

using ardevo::Message;

// open_in_new_window: the path is not a media file.
inline constexpr Message UNSUPPORTED_FORMAT{"この形式は開けません。動画・音声・画像ファイルを指定してください。", "This format can't be opened. Choose a video, audio, or image file."};
// open_in_new_window: the shell could not build the window.
inline constexpr Message NEW_WINDOW_FAILED{"別窓を開けませんでした", "Couldn't open a new window"};
// open_external_url: neither "https://" nor "http://".
inline constexpr Message INVALID_URL{"不正な URL です", "Invalid URL"};
// open_external_url: the system's handler failed.
inline constexpr Message BROWSER_OPEN_FAILED{"ブラウザを開けませんでした", "Couldn't open the browser"};
// allow_video: no existing regular file at the path.
inline constexpr Message FILE_NOT_FOUND{"ファイルが見つかりません", "File not found"};

// The calling page's window is not known to the shell (English only).
inline constexpr std::string_view CALLING_WINDOW_NOT_FOUND = "window not found";

}  // namespace ardevo::shell_messages
