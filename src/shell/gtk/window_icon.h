// The application's icon, built into the executable: the default icon of
// every window that is built without one of its own.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <expected>
#include <string>

#include "shell/gtk/glib_handles.h"

namespace ardevo::gtk {

// Decodes the embedded icon; fails with GDK's error text.
std::expected<GObjectPtr<GdkPixbuf>, std::string> load_app_icon();

// Makes the embedded icon GTK's default window icon.
std::expected<void, std::string> set_default_window_icon();

}  // namespace ardevo::gtk
