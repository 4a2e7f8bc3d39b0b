// The one web context of the application: persistent storage in the web-view
// data folder, the app and ipc schemes' security settings, and automation for
// WebKitWebDriver when started with --automation.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/gtk/glib_handles.h"
#include "shell/gtk/gtk_shell.h"

namespace ardevo::gtk {

GObjectPtr<WebKitWebContext> make_web_context(bool automation);

// The web engine's cache model is one for the whole engine, whichever
// context sets it. The application's own pages run with the engine's memory
// cache off: AVIF photos kept there grew the web process by gigabytes while
// stepping through a folder. A view of remote pages gets the engine's
// default model (its disk, memory and back/forward caches) for as long as a
// hold lives; when the last hold goes, the small model comes back.
class DefaultCacheModelHold {
 public:
  explicit DefaultCacheModelHold(WebKitWebContext* context);
  ~DefaultCacheModelHold();
  DefaultCacheModelHold(const DefaultCacheModelHold&) = delete;
  DefaultCacheModelHold& operator=(const DefaultCacheModelHold&) = delete;

 private:
  GObjectPtr<WebKitWebContext> context_;
};

// Answers automation sessions: names the application after its package name
// and gives a new session the main window's web view.
void serve_automation(WebKitWebContext* context, GtkShell& shell);

}  // namespace ardevo::gtk
