// Files dragged from the desktop onto a web view, reported to its page as
// the event "shell:drag-drop" with {type: "enter"|"over"|"drop"|"leave",
// paths, position}. The web view still handles the drag itself, so the
// page's own HTML drag events keep working.
#pragma once

#include "shell/gtk/gtk_shell.h"

namespace ardevo::gtk {

void watch_file_drops(GtkShell& shell, const ViewRecord& view);

}  // namespace ardevo::gtk
