// File chooser and message dialogs, on the main thread. Each answers through
// a callback once the user has closed it.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace ardevo::gtk {

struct FileDialogRequest {
  enum class Mode { open, open_multiple, open_folder, save };
  Mode mode = Mode::open;
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> start_folder;
  std::optional<std::string> default_name;  // save dialogs
  GtkWindow* parent = nullptr;
};

// The chosen paths; empty when cancelled.
using FileDialogDone = std::function<void(std::vector<std::filesystem::path>)>;
void show_file_dialog(const FileDialogRequest& request, FileDialogDone done);

// "*.mp4" for any letter case: "*.[mM][pP]4".
std::string any_case_pattern(std::string_view extension);

struct MessageDialogRequest {
  enum class Buttons { ok, ok_cancel, yes_no };
  std::string title;
  std::string message;
  std::string kind = "info";  // "info", "warning" or "error"
  Buttons buttons = Buttons::ok;
  GtkWindow* parent = nullptr;
};

// True for OK or Yes.
void show_message_dialog(const MessageDialogRequest& request, std::function<void(bool)> done);

}  // namespace ardevo::gtk
