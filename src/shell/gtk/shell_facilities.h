// The shell's own facilities that pages call through ipc:// under keys of the
// form "<facility>.<operation>" (window, webview, app, event, path, dialog,
// notification). They are answered by the shell and never reach the command
// table.
#pragma once

#include <string_view>

#include "shell/gtk/gtk_shell.h"
#include "shell/page_call.h"

namespace ardevo::gtk {

bool is_shell_facility(std::string_view key);

// Runs one facility call on the main thread. `caller` is the calling web view
// (already admitted by the access check). Answers through the responder,
// at once or when a dialog or a worker has finished.
void run_shell_facility(GtkShell& shell, ViewRecord& caller, std::string_view key,
                        const CallBody& body, Responder responder);

}  // namespace ardevo::gtk
