// The one web context of the application: persistent storage in the web-view
// data folder, the app and ipc schemes' security settings, and automation for
// WebKitWebDriver when started with --automation.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/gtk/glib_handles.h"
#include "shell/gtk/gtk_shell.h"

namespace ardevo::gtk {

GObjectPtr<WebKitWebContext> make_web_context(bool automation);

// Answers automation sessions: names the application after its package name
// and gives a new session the main window's web view.
void serve_automation(WebKitWebContext* context, GtkShell& shell);

}  // namespace ardevo::gtk
