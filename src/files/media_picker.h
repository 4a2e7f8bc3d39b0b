// The open dialog for one video, audio or image file.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace ardevo {

// The dialog's title and its four filters: Media, Images, Audio, Video.
FileDialogOptions media_picker_options();

// The chosen path, none when the user cancels, or the message. The dialog is
// modal to the window labelled `owner_window`, the one that asked. Waits for
// the user; call it off the main thread.
std::expected<std::optional<std::string>, std::string> pick_media_file(Shell& shell,
                                                                       std::string_view owner_window);

}  // namespace ardevo
