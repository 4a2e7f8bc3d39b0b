/*
 * Turns GTK drag signals on a web view into "enter", "over", "drop" and "leave" events sent to
 * that view. A DropState attached to the view tracks whether a drag is inside, whether its paths
 * have arrived, and any pending leave or drop. This is needed because paths come in
 * drag-data-received, possibly after motion or drop. Enter waits for the paths. Leave waits for an
 * idle callback and is cancelled if motion or drop comes first.
 */
#include "shell/gtk/file_drops.h"

#include "shell/gtk/glib_handles.h"

namespace ardevo::gtk {
namespace {

using json = nlohmann::json;

// The DropState is stored under this key so the idle leave handler can find it from the widget
// alone.
constexpr const char* STATE_KEY = "ardevo-drop-state";

struct DropState {
  GtkShell* shell;
  std::string view_label;
  bool inside = false;
  bool leave_pending = false;
  bool drop_pending = false;
  // position stays null until the first motion or drop, then goes with every later event.
  bool paths_known = false;
  json paths = json::array();
  json position = nullptr;
};

void report(DropState& state, const char* type, bool with_paths) {
  json payload = {{"type", type}};
  if (with_paths) payload["paths"] = state.paths;
  if (!state.position.is_null()) payload["position"] = state.position;
  state.shell->emit_to(state.view_label, DRAG_DROP_EVENT, payload);
}

json physical_point(GtkWidget* widget, int x, int y) {
  // The scale factor, clamped to at least 1, turns widget coordinates into physical pixels. For
  // example, (10, 20) at scale 2 gives (20, 40).
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  return {{"x", x * scale}, {"y", y * scale}};
}

void begin_if_needed(DropState& state) {
  if (state.inside) return;
  state.inside = true;
  report(state, "enter", true);
}

gboolean on_motion(GtkWidget* widget, GdkDragContext*, gint x, gint y, guint, gpointer data) {
  auto& state = *static_cast<DropState*>(data);
  state.leave_pending = false;
  state.position = physical_point(widget, x, y);
  if (!state.inside) {
    // Until the paths arrive, motion only records the position. "over" is sent only once the drag
    // is inside.
    if (state.paths_known) begin_if_needed(state);
  } else {
    report(state, "over", false);
  }
  return FALSE;  // the web view goes on handling the drag
}

void on_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection, guint,
                      guint, gpointer data) {
  auto& state = *static_cast<DropState*>(data);
  gchar** uris = gtk_selection_data_get_uris(selection);
  if (!uris) return;
  json paths = json::array();
  // A URI that is not a local file gives null and is skipped, so paths can be shorter than the URI
  // list.
  for (gchar** uri = uris; *uri; ++uri) {
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) paths.push_back(path.get());
  }
  g_strfreev(uris);
  state.paths = std::move(paths);
  state.paths_known = true;
  begin_if_needed(state);
  // A drop that came before its data is completed here, just after the enter.
  if (state.drop_pending) {
    state.drop_pending = false;
    state.inside = false;
    report(state, "drop", true);
  }
}

// GTK sends drag-leave just before drag-drop too: a leave is only reported
// once it is clear that no drop follows.
void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto& state = *static_cast<DropState*>(data);
  if (!state.inside && !state.paths_known) return;
  state.leave_pending = true;
  // The idle holds the web view, and with it the state, alive.
  g_idle_add(
      [](gpointer view) -> gboolean {
        GObjectPtr<GObject> hold(static_cast<GObject*>(view));
        auto* later = static_cast<DropState*>(g_object_get_data(hold.get(), STATE_KEY));
        if (later && later->leave_pending) {
          later->leave_pending = false;
          if (later->inside) report(*later, "leave", false);
          later->inside = false;
          later->paths_known = false;
          later->position = nullptr;
        }
        return G_SOURCE_REMOVE;
      },
      g_object_ref(widget));
}

gboolean on_drop(GtkWidget* widget, GdkDragContext*, gint x, gint y, guint, gpointer data) {
  auto& state = *static_cast<DropState*>(data);
  state.leave_pending = false;
  state.position = physical_point(widget, x, y);
  if (state.paths_known) {
    state.inside = false;
    report(state, "drop", true);
    // Resetting paths_known makes the next drag wait for its own data before it enters.
    state.paths_known = false;
  } else {
    state.drop_pending = true;  // the data is still on its way
  }
  return FALSE;
}

}  // namespace

void watch_file_drops(GtkShell& shell, const ViewRecord& view) {
  auto* state = new DropState{&shell, view.label};
  // The state lives as long as the web view.
  g_object_set_data_full(G_OBJECT(view.view), STATE_KEY, state,
                         [](gpointer data) { delete static_cast<DropState*>(data); });
  g_signal_connect(view.view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(view.view, "drag-data-received", G_CALLBACK(on_data_received), state);
  g_signal_connect(view.view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view.view, "drag-drop", G_CALLBACK(on_drop), state);
}

}  // namespace ardevo::gtk
