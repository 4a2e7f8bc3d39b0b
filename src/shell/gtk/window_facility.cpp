// The window and web-view facilities: queries and the granted window actions.
// Positions and sizes cross to the pages in physical pixels.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "shell/gtk/facility_call.h"
#include "shell/gtk/window_builder.h"

namespace ardevo::gtk {
namespace {

using json = nlohmann::json;
using Result = std::expected<json, std::string>;

// The window widget's integer scale factor, floored at 1 so that a zero or negative report never
// zeroes or flips the physical values every query multiplies by it. For example, an 800-wide
// logical window at scale 2 reports 1600.
int scale_of(const WindowRecord& record) {
  return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(record.window)));
}

json point_json(int x, int y) { return {{"x", x}, {"y", y}}; }
json size_json(int width, int height) { return {{"width", width}, {"height", height}}; }

// Describes a monitor in physical pixels, scaling its geometry and work area by the monitor's own
// factor rather than a window's: a monitor at logical x 1920 with scale 2 reports x 3840. A null
// monitor gives JSON null, and a monitor without a model string gives a null name.
json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  GdkRectangle area{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return {
      {"name", model ? json(model) : json(nullptr)},
      {"scaleFactor", scale},
      {"position", point_json(area.x * scale, area.y * scale)},
      {"size", size_json(area.width * scale, area.height * scale)},
      {"workArea",
       {{"position", point_json(work.x * scale, work.y * scale)},
        {"size", size_json(work.width * scale, work.height * scale)}}},
  };
}

// Before the window is realized it has no GdkWindow to ask, so the default monitor (primary, else
// first) stands in. After that, GDK picks the monitor the window is on.
GdkMonitor* monitor_of(const WindowRecord& record) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(record.window));
  if (!window) return default_monitor();
  return gdk_display_get_monitor_at_window(gdk_window_get_display(window), window);
}

// Runs `work` on the window named by the "label" argument, or on the calling
// page's own window.
template <typename Work>
void on_window(const FacilityCall& call, Work work) {
  // An absent "label" falls back to the caller's window label, so a page can address its own
  // window without naming it.
  const std::string label = call.optional_text("label").value_or(call.caller.window_label);
  WindowRecord* record = call.shell.find_window(label);
  // fail and answer_with each settle the call. The early return keeps `work` from ever seeing a
  // missing record.
  if (!record) return call.fail("window not found: " + label);
  call.answer_with(work(*record));
}

// Works like on_window, but looks up a web view and defaults to the calling view's own label.
template <typename Work>
void on_view(const FacilityCall& call, Work work) {
  const std::string label = call.optional_text("label").value_or(call.caller.label);
  ViewRecord* record = call.shell.find_view(std::string_view(label));
  if (!record) return call.fail("webview not found: " + label);
  call.answer_with(work(*record));
}

// Reads {type: "Logical"|"Physical", <a>, <b>} into logical pixels.
std::expected<std::pair<double, double>, std::string> logical_pair(const FacilityCall& call,
                                                                   std::string_view name,
                                                                   const char* a, const char* b,
                                                                   int scale) {
  // Every check must pass before the subscripts below, so the reads only see members that are
  // present and numeric.
  const json* value = call.member(name);
  if (!value || !value->is_object() || !value->contains(a) || !value->contains(b) ||
      !(*value)[a].is_number() || !(*value)[b].is_number()) {
    return std::unexpected(call.argument_error(name, std::string("expected {type, ") + a + ", " + b + "}"));
  }
  const double first = (*value)[a].get<double>();
  const double second = (*value)[b].get<double>();
  // Rejects NaN and infinities, which would otherwise flow into the size checks and into lround.
  if (!std::isfinite(first) || !std::isfinite(second)) {
    return std::unexpected(call.argument_error(name, "expected finite numbers"));
  }
  // A missing or unrecognised type counts as Logical. Only "Physical" is divided by the window
  // scale: {type: "Physical", width: 1600} at scale 2 gives 800.
  const bool physical = value->value("type", "Logical") == "Physical";
  return std::pair{physical ? first / scale : first, physical ? second / scale : second};
}

// record.state holds GdkWindowState bits. The result is true when the given bit is set.
bool has_state(const WindowRecord& record, GdkWindowState flag) {
  return (record.state & flag) != 0;
}

// Finds the web view's screen origin: the origin of the GdkWindow the view draws into, plus the
// view's allocation offset when the view has no GdkWindow of its own and draws into its parent's.
// It reads the first view, so the record must hold at least one.
Result inner_position(WindowRecord& record) {
  GtkWidget* view = GTK_WIDGET(record.views.front()->view);
  GdkWindow* window = gtk_widget_get_window(view);
  // An unrealized view has no GdkWindow, and so no screen origin to report.
  if (!window) return std::unexpected(std::string("window is not shown"));
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  GtkAllocation allocation{};
  gtk_widget_get_allocation(view, &allocation);
  if (!gtk_widget_get_has_window(view)) {
    x += allocation.x;
    y += allocation.y;
  }
  const int scale = scale_of(record);
  return point_json(x * scale, y * scale);
}

// gtk_window_get_position reports logical pixels, which are scaled here to physical.
Result outer_position(WindowRecord& record) {
  int x = 0, y = 0;
  gtk_window_get_position(record.window, &x, &y);
  const int scale = scale_of(record);
  return point_json(x * scale, y * scale);
}

// The first view's allocation stands in for the window's inner size.
Result inner_size(WindowRecord& record) {
  GtkAllocation allocation{};
  gtk_widget_get_allocation(GTK_WIDGET(record.views.front()->view), &allocation);
  const int scale = scale_of(record);
  return size_json(allocation.width * scale, allocation.height * scale);
}

Result outer_size(WindowRecord& record) {
  int width = 0, height = 0;
  gtk_window_get_size(record.window, &width, &height);
  const int scale = scale_of(record);
  return size_json(width * scale, height * scale);
}

// The window's size as last asked of the window system, logical pixels: a
// size asked for may not have arrived yet.
PixelSize asked_size(const WindowRecord& record) {
  // A pending size wins because gtk_window_get_size keeps reporting the old size until the window
  // system acts on a resize. Without this, a move right after set_size would place the window
  // using the stale size.
  if (record.pending_size) return {record.pending_size->first, record.pending_size->second};
  PixelSize size;
  gtk_window_get_size(record.window, &size.width, &size.height);
  return size;
}

// Records a pending size only when the size differs from the current one, so resizing to the
// present size leaves nothing pending. The resize is asked for in every case.
void resize_window(WindowRecord& record, PixelSize size) {
  int current_width = 0, current_height = 0;
  gtk_window_get_size(record.window, &current_width, &current_height);
  if (size.width != current_width || size.height != current_height) {
    record.pending_size = {size.width, size.height};
  }
  gtk_window_resize(record.window, size.width, size.height);
}

// Moves the window to `placed`, resizing it first where that differs from
// the size last asked (`size`).
Result place_window(WindowRecord& record, PixelSize size, const PixelBox& placed) {
  // The window is resized only when placement changed the size; when placement merely moved the
  // window, it is only moved.
  if (placed.width != size.width || placed.height != size.height) {
    resize_window(record, {placed.width, placed.height});
  }
  gtk_window_move(record.window, placed.x, placed.y);
  // JSON null is the facility's empty success answer.
  return nullptr;
}

// Centred in the work area of the window's monitor, cut down to it where the
// window is larger.
Result center_window(WindowRecord& record) {
  // Without a monitor there is no work area to compute with, so GTK's own centring is used
  // instead.
  GdkMonitor* monitor = monitor_of(record);
  if (!monitor) {
    gtk_window_set_position(record.window, GTK_WIN_POS_CENTER);
    return nullptr;
  }
  // Uses the asked size, so a centre call right after set_size centres the new size. For example,
  // 800x600 in a work area at (0,32) sized 1920x1048 lands at (560, 256).
  const PixelSize size = asked_size(record);
  return place_window(record, size,
                      centre_in_work_area(size, minimum_size_of(record.spec), work_area_of(monitor)));
}

// The work areas of all monitors, logical pixels.
std::vector<PixelBox> work_areas() {
  // Without a default display the list is empty, and place_in_work_areas then returns the wanted
  // box unchanged.
  std::vector<PixelBox> areas;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return areas;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    areas.push_back(work_area_of(gdk_display_get_monitor(display, i)));
  }
  return areas;
}

// A size larger than the work area of the window's monitor is cut down to
// it. A shown window keeps its corner where the monitors' work areas cover it
// at the new size, and is otherwise placed as a restored corner is: grown in
// place, it would reach past the screen's edge. A window not shown yet is
// placed when it is shown.
Result set_window_size(WindowRecord& record, double width, double height) {
  const PixelSize minimum = minimum_size_of(record.spec);
  // Rounds to whole pixels, then cuts the size down to the monitor's work area without going below
  // the minimum. Asking 2500x1500 on a 1920x1048 work area gives 1920x1048.
  PixelSize size{static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
  if (GdkMonitor* monitor = monitor_of(record)) {
    size = fit_in_work_area(size, minimum, work_area_of(monitor));
  }
  // An unmapped window has no real position yet, so only the size is asked for.
  if (!gtk_widget_get_mapped(GTK_WIDGET(record.window))) {
    resize_window(record, size);
    return nullptr;
  }
  int x = 0, y = 0;
  gtk_window_get_position(record.window, &x, &y);
  const PixelBox placed = place_in_work_areas({x, y, size.width, size.height}, minimum, work_areas());
  // When the corner can stay, a plain resize is enough. Otherwise place_window resizes (if the
  // size differs from the one last asked) and moves in one step.
  if (placed.x == x && placed.y == y) {
    resize_window(record, {placed.width, placed.height});
    return nullptr;
  }
  return place_window(record, asked_size(record), placed);
}

// 2^24 (16777216) logical pixels: far outside any monitor, yet well inside the range of int.
constexpr double FAR_OFF_SCREEN = 1 << 24;

// The corner kept where the monitors' work areas cover the whole window;
// otherwise moved, and a larger window cut down, into the nearest one.
Result move_window(WindowRecord& record, double x, double y) {
  // Any place far off every screen is moved back onto one, so a clamp keeps
  // the cast in range without changing where the window ends.
  const auto pixel = [](double value) {
    // Clamping before lround keeps the rounded value representable and the int cast in range.
    return static_cast<int>(std::lround(std::clamp(value, -FAR_OFF_SCREEN, FAR_OFF_SCREEN)));
  };
  // The window keeps its asked size; only the corner is chosen, unless placement has to cut the
  // size down.
  const PixelSize size = asked_size(record);
  const PixelBox wanted{pixel(x), pixel(y), size.width, size.height};
  return place_window(record, size, place_in_work_areas(wanted, minimum_size_of(record.spec), work_areas()));
}

// Moves the window from the primary-button press the page is answering,
// with that press's own button, place and time. Once the button is up there
// is nothing to drag: a late request does nothing rather than leave the
// window manager waiting in a move.
Result start_dragging(WindowRecord& record) {
  // held_press is consumed here, so a second request for the same press does nothing.
  if (!record.held_press) return nullptr;
  // Copied out before reset, because reset destroys the held value.
  const PrimaryPress press = *record.held_press;
  record.held_press.reset();
  // Passing the press's own button, root position and time lets the window manager tie the move to
  // that press.
  gtk_window_begin_move_drag(record.window, static_cast<gint>(press.button), press.root_x,
                             press.root_y, press.time);
  return nullptr;
}

Result cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  // Each step needs the previous one, so a missing display or seat ends in the "no pointer device"
  // error.
  GdkDevice* pointer = display ? gdk_seat_get_pointer(gdk_display_get_default_seat(display)) : nullptr;
  if (!pointer) return std::unexpected(std::string("no pointer device"));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The display is non-null here, because a pointer was found through it.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  // The pointer position is logical; it is scaled by the factor of the monitor under it, or by 1
  // when there is none.
  const int scale = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
  return point_json(x * scale, y * scale);
}

// The point is in physical pixels and is tested against each monitor's geometry scaled by that
// monitor's own factor. The right and bottom edges are exclusive, so a point on a shared edge
// matches only the monitor it starts. The first match answers; null means no monitor matched or
// there is no display.
Result monitor_from_point(const FacilityCall& call) {
  const auto x = call.number("x");
  if (!x) return std::unexpected(x.error());
  const auto y = call.number("y");
  if (!y) return std::unexpected(y.error());
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    if (*x >= area.x * scale && *x < (area.x + area.width) * scale && *y >= area.y * scale &&
        *y < (area.y + area.height) * scale) {
      return monitor_json(monitor);
    }
  }
  return nullptr;
}

// Returns one entry per monitor in display order, and an empty array when there is no display.
Result available_monitors() {
  json monitors = json::array();
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  }
  return monitors;
}

// Developer extras are switched on first so the inspector can open. An inspector that has its own
// web view counts as open and is closed; otherwise it is shown.
Result toggle_devtools(ViewRecord& record) {
  WebKitSettings* settings = webkit_web_view_get_settings(record.view);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(record.view);
  if (webkit_web_inspector_get_web_view(inspector)) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  return nullptr;
}

// The allocation lies relative to the view's parent in logical pixels, and is scaled by the view's
// own factor.
Result view_position(ViewRecord& record) {
  GtkAllocation allocation{};
  gtk_widget_get_allocation(GTK_WIDGET(record.view), &allocation);
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(record.view)));
  return point_json(allocation.x * scale, allocation.y * scale);
}

Result view_size(ViewRecord& record) {
  GtkAllocation allocation{};
  gtk_widget_get_allocation(GTK_WIDGET(record.view), &allocation);
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(record.view)));
  return size_json(allocation.width * scale, allocation.height * scale);
}

// Wraps an expression over the resolved window `w` into a handler. The expression runs inside
// on_window, so it runs only when the window exists. The comma forms in the table perform an
// action and then yield JSON null.
#define WINDOW_QUERY(expression) \
  [](const FacilityCall& call) { on_window(call, [&](WindowRecord& w) -> Result { return expression; }); }

// Queries answer in physical pixels. Setters take {type, ...} values that logical_pair converts to
// logical pixels using the target window's scale.
const FacilityEntry WINDOW_FACILITIES[] = {
    {"window.labels",
     [](const FacilityCall& call) { call.answer(call.shell.window_labels()); }},
    {"window.scale_factor", WINDOW_QUERY(json(scale_of(w)))},
    {"window.inner_position", WINDOW_QUERY(inner_position(w))},
    {"window.outer_position", WINDOW_QUERY(outer_position(w))},
    {"window.inner_size", WINDOW_QUERY(inner_size(w))},
    {"window.outer_size", WINDOW_QUERY(outer_size(w))},
    {"window.is_fullscreen", WINDOW_QUERY(json(has_state(w, GDK_WINDOW_STATE_FULLSCREEN)))},
    {"window.is_minimized", WINDOW_QUERY(json(has_state(w, GDK_WINDOW_STATE_ICONIFIED)))},
    {"window.is_maximized", WINDOW_QUERY(json(gtk_window_is_maximized(w.window) != FALSE))},
    {"window.is_focused", WINDOW_QUERY(json(gtk_window_is_active(w.window) != FALSE))},
    {"window.is_decorated", WINDOW_QUERY(json(w.spec.decorations))},
    {"window.is_resizable", WINDOW_QUERY(json(gtk_window_get_resizable(w.window) != FALSE))},
    {"window.is_maximizable", WINDOW_QUERY(json(gtk_window_get_resizable(w.window) != FALSE))},
    {"window.is_minimizable", WINDOW_QUERY(((void)w, json(true)))},
    {"window.is_closable", WINDOW_QUERY(json(gtk_window_get_deletable(w.window) != FALSE))},
    {"window.is_visible", WINDOW_QUERY(json(gtk_widget_get_visible(GTK_WIDGET(w.window)) != FALSE))},
    {"window.is_enabled", WINDOW_QUERY(json(gtk_widget_get_sensitive(GTK_WIDGET(w.window)) != FALSE))},
    {"window.is_always_on_top", WINDOW_QUERY(json(window_keeps_above(w)))},
    {"window.title", WINDOW_QUERY(json(gtk_window_get_title(w.window) ? gtk_window_get_title(w.window) : ""))},
    {"window.theme", WINDOW_QUERY(json(w.dark_theme ? "dark" : "light"))},
    {"window.current_monitor", WINDOW_QUERY(monitor_json(monitor_of(w)))},
    {"window.primary_monitor",
     [](const FacilityCall& call) { call.answer(monitor_json(default_monitor())); }},
    {"window.monitor_from_point",
     [](const FacilityCall& call) { call.answer_with(monitor_from_point(call)); }},
    {"window.available_monitors",
     [](const FacilityCall& call) { call.answer_with(available_monitors()); }},
    {"window.cursor_position",
     [](const FacilityCall& call) { call.answer_with(cursor_position()); }},

    {"window.minimize", WINDOW_QUERY((gtk_window_iconify(w.window), json(nullptr)))},
    {"window.toggle_maximize",
     WINDOW_QUERY((gtk_window_is_maximized(w.window) ? gtk_window_unmaximize(w.window)
                                                     : gtk_window_maximize(w.window),
                   json(nullptr)))},
    {"window.unmaximize", WINDOW_QUERY((gtk_window_unmaximize(w.window), json(nullptr)))},
    {"window.close", WINDOW_QUERY((gtk_window_close(w.window), json(nullptr)))},
    {"window.start_dragging", WINDOW_QUERY(start_dragging(w))},
    {"window.set_size",
     [](const FacilityCall& call) {
       on_window(call, [&](WindowRecord& w) -> Result {
         // Converts with the target window's scale, not the caller's, so Physical values match the
         // window being resized.
         auto size = logical_pair(call, "size", "width", "height", scale_of(w));
         if (!size) return std::unexpected(size.error());
         // Checked after conversion: 1.5 Physical at scale 2 becomes 0.75 and is rejected, while
         // 1.5 logical passes and lround makes it 2.
         if (size->first < 1 || size->second < 1) {
           return std::unexpected(call.argument_error("size", "expected a positive size"));
         }
         return set_window_size(w, size->first, size->second);
       });
     }},
    {"window.set_min_size",
     [](const FacilityCall& call) {
       on_window(call, [&](WindowRecord& w) -> Result {
         // Without a "size" member the stored minimum becomes 0 by 0.
         std::pair<double, double> wanted{0, 0};
         if (call.member("size")) {
           auto size = logical_pair(call, "size", "width", "height", scale_of(w));
           if (!size) return std::unexpected(size.error());
           wanted = *size;
         }
         // The spec is written first because minimum_size_of reads it. Later set_size, move and
         // centre calls read the same minimum from the spec.
         std::tie(w.spec.min_width, w.spec.min_height) = wanted;
         const PixelSize minimum = minimum_size_of(w.spec);
         GdkGeometry hints{};
         hints.min_width = minimum.width;
         hints.min_height = minimum.height;
         // GDK_HINT_MIN_SIZE makes GTK read only the min fields of the hints.
         gtk_window_set_geometry_hints(w.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
         return nullptr;
       });
     }},
    {"window.set_position",
     [](const FacilityCall& call) {
       on_window(call, [&](WindowRecord& w) -> Result {
         auto position = logical_pair(call, "position", "x", "y", scale_of(w));
         if (!position) return std::unexpected(position.error());
         return move_window(w, position->first, position->second);
       });
     }},
    {"window.center", WINDOW_QUERY(center_window(w))},
    {"window.set_theme",
     [](const FacilityCall& call) {
       on_window(call, [&](WindowRecord& w) -> Result {
         // Any theme other than "light", including a missing one, sets the dark titlebar.
         const auto theme = call.optional_text("theme");
         call.shell.set_titlebar_theme(
             w.label, theme == "light" ? TitlebarTheme::light : TitlebarTheme::dark);
         return nullptr;
       });
     }},
    {"window.set_effects",
     [](const FacilityCall& call) {
       on_window(call, [&](WindowRecord&) -> Result {
         const json* effects = call.member("effects");
         // Only a request that clears effects succeeds: no argument, an object with no or empty
         // "effects", or an empty array. Any other request fails.
         const bool clearing =
             !effects || (effects->is_object() &&
                          (!effects->contains("effects") || (*effects)["effects"].empty())) ||
             (effects->is_array() && effects->empty());
         if (!clearing) {
           return std::unexpected(std::string("window effects are not supported on this system"));
         }
         return nullptr;
       });
     }},
    {"window.set_fullscreen",
     [](const FacilityCall& call) {
       on_window(call, [&](WindowRecord& w) -> Result {
         // A missing or non-boolean value fails through call.boolean before the window is touched.
         const auto value = call.boolean("value");
         if (!value) return std::unexpected(value.error());
         *value ? gtk_window_fullscreen(w.window) : gtk_window_unfullscreen(w.window);
         return nullptr;
       });
     }},
    {"window.set_always_on_top",
     [](const FacilityCall& call) {
       on_window(call, [&](WindowRecord& w) -> Result {
         const auto value = call.boolean("value");
         if (!value) return std::unexpected(value.error());
         gtk_window_set_keep_above(w.window, *value);
         return nullptr;
       });
     }},

    {"webview.labels",
     [](const FacilityCall& call) {
       // Lists every view of every window in the shell's order, each with its own label and its
       // window's label.
       json views = json::array();
       for (const auto& window : call.shell.windows()) {
         for (const auto& view : window->views) {
           views.push_back({{"label", view->label}, {"windowLabel", view->window_label}});
         }
       }
       call.answer(views);
     }},
    {"webview.position", [](const FacilityCall& call) { on_view(call, view_position); }},
    {"webview.size", [](const FacilityCall& call) { on_view(call, view_size); }},
    {"webview.toggle_devtools", [](const FacilityCall& call) { on_view(call, toggle_devtools); }},
};

#undef WINDOW_QUERY

}  // namespace

// The table has static storage, so the returned span stays valid for the whole program.
std::span<const FacilityEntry> window_facilities() { return WINDOW_FACILITIES; }

}  // namespace ardevo::gtk
