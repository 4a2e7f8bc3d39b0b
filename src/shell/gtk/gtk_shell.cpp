/*
 * Implements the GTK shell around a registry of window records, each owning the records of its web
 * views, reached by label or by web view pointer and used on the main thread. Events emitted on
 * any thread are queued under a lock and flushed in one main-loop callback, which runs a script in
 * each matching web view whose page is local and holds a listener for that event name. The signals
 * connected when a window is created feed back into the registry: configure, window-state and
 * property changes become resized, moved and state events; destroy removes the record and may call
 * the last-window callback; a committed load clears a view's listener counts. Dialogs,
 * notifications, opening with the system handler and the asset scope are passed on to GTK,
 * libnotify, GIO and the environment's scope.
 */
#include "shell/gtk/gtk_shell.h"

#include <libnotify/notify.h>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>

#include "shell/gtk/dialogs.h"
#include "shell/gtk/file_drops.h"
#include "shell/gtk/glib_handles.h"
#include "shell/gtk/navigation_policy.h"
#include "shell/gtk/window_builder.h"

namespace ardevo::gtk {
namespace {

// Only pages whose address starts with this prefix receive events; a remote page, or a local view
// after it navigates elsewhere, receives none.
constexpr std::string_view LOCAL_PREFIX = "app://localhost/";

// True only on the thread that owns the default main context, the one running gtk_main.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

bool shows_local_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  // A view with no URI yet counts as not showing a local page.
  return uri && std::string_view(uri).starts_with(LOCAL_PREFIX);
}

template <typename Json>
std::string json_text(const Json& value) {
  // Compact output; invalid UTF-8 inside strings is replaced instead of throwing, so a bad payload
  // still becomes an event.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

GtkShell::GtkShell(ShellEnvironment environment) : environment_(std::move(environment)) {}

GtkShell::~GtkShell() = default;

// --- events ---------------------------------------------------------------

void GtkShell::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  queue_event({Target::all, {}, std::string(event), json_text(payload)});
}

void GtkShell::emit_to(std::string_view webview_label, std::string_view event,
                       const nlohmann::ordered_json& payload) {
  queue_event({Target::webview, std::string(webview_label), std::string(event), json_text(payload)});
}

void GtkShell::emit_to_window(std::string_view window_label, std::string_view event,
                              const nlohmann::json& payload) {
  queue_event({Target::window, std::string(window_label), std::string(event), json_text(payload)});
}

// Events from every thread go through one queue drained on the main thread,
// so each web view receives them in the order they were emitted.
void GtkShell::queue_event(PendingEvent event) {
  // Only the push that finds the queue empty schedules a drain; later pushes join the batch that
  // callback will take. Example: three emits from a worker thread before the main loop gets to it
  // give one callback that delivers all three in order. Once the drain has swapped the queue out,
  // the next push finds it empty and schedules another.
  bool first;
  {
    std::scoped_lock guard(events_lock_);
    first = pending_events_.empty();
    pending_events_.push_back(std::move(event));
  }
  if (!first) return;
  // With a null context this targets the default main context: called on the main thread it runs
  // at once, otherwise it is queued there. The shell must outlive the queued callback.
  g_main_context_invoke(
      nullptr,
      +[](gpointer data) -> gboolean {
        static_cast<GtkShell*>(data)->deliver_pending_events();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkShell::deliver_pending_events() {
  // Swapping under the lock and delivering outside it lets other threads keep queueing while
  // scripts go out, and an emit made during delivery starts a new batch.
  std::deque<PendingEvent> batch;
  {
    std::scoped_lock guard(events_lock_);
    batch.swap(pending_events_);
  }
  for (const PendingEvent& event : batch) deliver(event);
}

void GtkShell::deliver(const PendingEvent& event) {
  // The name is dumped as a JSON string literal and the payload is already JSON text, giving for
  // example window.__appEvent&&window.__appEvent("shell:window-moved",{"x":10,"y":20}); the guard
  // makes it do nothing on a page without the hook.
  const std::string script = "window.__appEvent&&window.__appEvent(" +
                             nlohmann::json(event.name).dump() + "," + event.payload_json + ")";
  for (const auto& window : windows_) {
    if (event.target == Target::window && window->label != event.target_label) continue;
    for (const auto& view : window->views) {
      if (event.target == Target::webview && view->label != event.target_label) continue;
      // A view is skipped unless its current page holds at least one listener for this name and it
      // still shows a local page.
      if (!view->listened.contains(event.name) || !shows_local_page(view->view)) continue;
      // No callback is passed, so the script's result and any error are not reported back.
      webkit_web_view_evaluate_javascript(view->view, script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
  }
}

// Counts registrations per event name, so a page can add the same event several times and keeps
// receiving it until every one of them is removed.
void GtkShell::add_listener(ViewRecord& view, std::string_view event) {
  auto found = view.listened.find(event);
  if (found == view.listened.end()) {
    view.listened.emplace(std::string(event), 1);
  } else {
    ++found->second;
  }
}

void GtkShell::remove_listener(ViewRecord& view, std::string_view event) {
  auto found = view.listened.find(event);
  if (found == view.listened.end()) return;
  // Removing an unknown name does nothing, and the entry goes once its count drops to zero or
  // below.
  if (--found->second <= 0) view.listened.erase(found);
}

// On the main thread the work runs before this returns; elsewhere it is moved to the heap and
// queued, and the unique_ptr in the callback deletes it after it runs. A caller on another thread
// does not wait for it.
void GtkShell::run_on_main(std::function<void()> work) {
  if (on_main_thread()) {
    work();
    return;
  }
  auto* queued = new std::function<void()>(std::move(work));
  g_main_context_invoke(
      nullptr,
      +[](gpointer data) -> gboolean {
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(data));
        (*run)();
        return G_SOURCE_REMOVE;
      },
      queued);
}

// --- windows --------------------------------------------------------------

WindowRecord* GtkShell::find_window(std::string_view label) {
  for (auto& window : windows_) {
    if (window->label == label) return window.get();
  }
  return nullptr;
}

ViewRecord* GtkShell::find_view(WebKitWebView* view) {
  for (auto& window : windows_) {
    for (auto& record : window->views) {
      if (record->view == view) return record.get();
    }
  }
  return nullptr;
}

ViewRecord* GtkShell::find_view(std::string_view label) {
  for (auto& window : windows_) {
    for (auto& record : window->views) {
      if (record->label == label) return record.get();
    }
  }
  return nullptr;
}

// Returns the first view not marked remote, in window order, so a new app page joins the process
// of the earliest open local view.
WebKitWebView* GtkShell::app_view_to_share() const {
  for (const auto& window : windows_) {
    for (const auto& record : window->views) {
      if (!record->remote) return record->view;
    }
  }
  return nullptr;
}

bool GtkShell::window_exists(std::string_view label) const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [label](const auto& window) { return window->label == label; });
}

std::vector<std::string> GtkShell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& window : windows_) labels.push_back(window->label);
  return labels;
}

// Labels must be non-empty and unique among windows. Only app pages share a web process; share
// stays null when no local view is open. Each view is watched before its load starts, so its
// load-changed signals are seen. The widget pointer is taken before the record is moved into
// windows_, and the record is in the registry before the window is shown, so signals raised by
// showing it find its record.
std::expected<void, std::string> GtkShell::create_window(const WindowSpec& spec) {
  if (spec.label.empty()) return std::unexpected(std::string("a window needs a label"));
  if (window_exists(spec.label)) {
    return std::unexpected("a window labelled " + spec.label + " already exists");
  }
  WebKitWebView* share = is_app_page_address(page_address(spec.page)) ? app_view_to_share() : nullptr;
  auto record = build_window(environment_, spec, share);
  watch_window(*record);
  for (const auto& view : record->views) {
    watch_view(*record, *view);
    webkit_web_view_load_uri(view->view, page_address(spec.page).c_str());
  }
  GtkWidget* widget = GTK_WIDGET(record->window);
  windows_.push_back(std::move(record));
  gtk_widget_show_all(widget);
  return {};
}

void GtkShell::watch_window(WindowRecord& record) {
  GtkWidget* widget = GTK_WIDGET(record.window);
  // Structure events bring configure and window-state events; property-change events let
  // on_property see the window manager rewrite _NET_WM_STATE.
  gtk_widget_add_events(widget, GDK_STRUCTURE_MASK | GDK_PROPERTY_CHANGE_MASK);
  g_signal_connect(widget, "property-notify-event", G_CALLBACK(&GtkShell::on_property), this);
  g_signal_connect(widget, "configure-event", G_CALLBACK(&GtkShell::on_configure), this);
  g_signal_connect(widget, "window-state-event", G_CALLBACK(&GtkShell::on_window_state), this);
  g_signal_connect(widget, "destroy", G_CALLBACK(&GtkShell::on_destroy), this);
  g_signal_connect(widget, "notify::is-active", G_CALLBACK(&GtkShell::on_active_changed), this);
}

void GtkShell::watch_view(WindowRecord& record, ViewRecord& view) {
  g_signal_connect(view.view, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), this);
  // A page (or the automation driver) closing its web view closes the window.
  g_signal_connect(view.view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer window) {
                     // Destroying the window runs on_destroy, which drops its record and may end
                     // the program if it was the last window.
                     gtk_widget_destroy(GTK_WIDGET(window));
                   }),
                   record.window);
  // Only local views report file drops to their page.
  if (!view.remote) watch_file_drops(*this, view);
  // Both handlers return FALSE, so the web view still receives every click.
  g_signal_connect(view.view, "button-press-event", G_CALLBACK(&GtkShell::on_view_button), this);
  g_signal_connect(view.view, "button-release-event", G_CALLBACK(&GtkShell::on_view_button), this);
}

// Remembers the primary-button press while it is held, so that a page's
// request to drag the window starts from that press's own time and place.
gboolean GtkShell::on_view_button(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  // Only the primary button is tracked; other buttons pass through untouched.
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  ViewRecord* view = shell->find_view(WEBKIT_WEB_VIEW(widget));
  WindowRecord* record = view ? shell->find_window(view->window_label) : nullptr;
  if (!record) return FALSE;
  // The press is kept with root coordinates and its event time until the matching release clears
  // it.
  if (event->type == GDK_BUTTON_PRESS) {
    record->held_press = PrimaryPress{event->button, static_cast<int>(event->x_root),
                                      static_cast<int>(event->y_root), event->time};
  } else if (event->type == GDK_BUTTON_RELEASE) {
    record->held_press.reset();
  }
  return FALSE;
}

// GTK gives position and size in logical pixels; multiplying by the integer scale factor gives
// device pixels. Example: an 800x600 window at scale 2 reports 1600x1200 with scale_factor 2.
std::optional<WindowGeometry> GtkShell::window_geometry(std::string_view label) const {
  for (const auto& record : windows_) {
    if (record->label != label) continue;
    GtkWindow* window = record->window;
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    WindowGeometry geometry;
    gtk_window_get_position(window, &geometry.x, &geometry.y);
    gtk_window_get_size(window, &geometry.width, &geometry.height);
    geometry.x *= scale;
    geometry.y *= scale;
    geometry.width *= scale;
    geometry.height *= scale;
    geometry.scale_factor = scale;
    return geometry;
  }
  return std::nullopt;
}

std::expected<bool, std::string> GtkShell::window_has_focus(std::string_view label) const {
  for (const auto& record : windows_) {
    // Compares the same way as window_geometry; an unknown label is an error here rather than an
    // empty result.
    if (record->label == label) return gtk_window_is_active(record->window) != FALSE;
  }
  return std::unexpected("window not found: " + std::string(label));
}

void GtkShell::watch_window_focus(std::string_view label,
                                  std::function<void(bool focused)> listener) {
  if (WindowRecord* record = find_window(label)) {
    record->focus_listeners.push_back(std::move(listener));
  }
}

void GtkShell::on_active_changed(GObject* window, GParamSpec*, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  for (auto& record : shell->windows_) {
    if (G_OBJECT(record->window) != window) continue;
    const bool focused = gtk_window_is_active(record->window) != FALSE;
    // A copy: a listener may add listeners while it runs.
    const auto listeners = record->focus_listeners;
    for (const auto& listener : listeners) listener(focused);
    return;
  }
}

std::expected<void, std::string> GtkShell::unminimize_window(std::string_view label) {
  WindowRecord* record = find_window(label);
  if (!record) return std::unexpected("window not found: " + std::string(label));
  gtk_window_deiconify(record->window);
  return {};
}

std::expected<void, std::string> GtkShell::show_window(std::string_view label) {
  WindowRecord* record = find_window(label);
  if (!record) return std::unexpected("window not found: " + std::string(label));
  gtk_widget_show(GTK_WIDGET(record->window));
  return {};
}

std::expected<void, std::string> GtkShell::request_window_close(std::string_view label) {
  WindowRecord* record = find_window(label);
  if (!record) return std::unexpected("window not found: " + std::string(label));
  gtk_window_close(record->window);
  return {};
}

void GtkShell::watch_window_destroyed(std::string_view label, std::function<void()> listener) {
  if (WindowRecord* record = find_window(label)) {
    record->destroy_listeners.push_back(std::move(listener));
  }
}

std::optional<WindowGeometry> GtkShell::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor) return std::nullopt;
  // A monitor that reports a scale below 1 is treated as scale 1.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  return WindowGeometry{area.x * scale, area.y * scale, area.width * scale, area.height * scale,
                        static_cast<double>(scale)};
}

std::expected<void, std::string> GtkShell::focus_window(std::string_view label) {
  WindowRecord* record = find_window(label);
  if (!record) return std::unexpected("window not found: " + std::string(label));
  // GDK_CURRENT_TIME asks to raise and focus the window without a user event time.
  gtk_window_present_with_time(record->window, GDK_CURRENT_TIME);
  return {};
}

void GtkShell::set_titlebar_theme(std::string_view label, TitlebarTheme theme) {
  // The dark preference lives in the process-wide GtkSettings, so each call sets it for every
  // window, even when the label names no window; only the named record's own flag changes.
  run_on_main([this, label = std::string(label), theme] {
    if (WindowRecord* record = find_window(label)) record->dark_theme = theme == TitlebarTheme::dark;
    prefers_dark_ = theme == TitlebarTheme::dark;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 prefers_dark_ ? TRUE : FALSE, nullptr);
  });
}

void GtkShell::set_last_window_closed(std::function<void()> callback) {
  last_window_closed_ = std::move(callback);
}

void GtkShell::forget_window(GtkWindow* window) {
  // Erasing a record also destroys its view records; the callback runs only when this erase leaves
  // the list empty.
  std::erase_if(windows_, [window](const auto& record) { return record->window == window; });
  if (windows_.empty() && last_window_closed_) last_window_closed_();
}

void GtkShell::report_geometry(WindowRecord& record) {
  // Compares against the last report, so a configure event that changes neither size nor position
  // sends nothing.
  const auto geometry = window_geometry(record.label);
  if (!geometry) return;
  const WindowGeometry before = record.last_reported;
  record.last_reported = *geometry;
  if (geometry->width != before.width || geometry->height != before.height) {
    // A size change means the window system has answered, so a pending size asked for earlier no
    // longer applies.
    record.pending_size.reset();
    emit_to_window(record.label, WINDOW_RESIZED_EVENT,
                   {{"width", geometry->width}, {"height", geometry->height}});
  }
  if (geometry->x != before.x || geometry->y != before.y) {
    emit_to_window(record.label, WINDOW_MOVED_EVENT, {{"x", geometry->x}, {"y", geometry->y}});
  }
}

gboolean GtkShell::on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  for (auto& record : shell->windows_) {
    if (GTK_WIDGET(record->window) == widget) shell->report_geometry(*record);
  }
  return FALSE;
}

gboolean GtkShell::on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  for (auto& record : shell->windows_) {
    if (GTK_WIDGET(record->window) != widget) continue;
    // Keeps GDK's new state bits for report_window_state and later reads of keep-above.
    record->state = event->new_window_state;
    shell->report_window_state(*record);
  }
  return FALSE;
}

gboolean GtkShell::on_property(GtkWidget* widget, GdkEventProperty* event, gpointer data) {
  // Only changes of _NET_WM_STATE matter, because keep-above is read from that property.
  if (event->atom != gdk_atom_intern_static_string("_NET_WM_STATE")) return FALSE;
  auto* shell = static_cast<GtkShell*>(data);
  for (auto& record : shell->windows_) {
    if (GTK_WIDGET(record->window) == widget) shell->report_window_state(*record);
  }
  return FALSE;
}

void GtkShell::report_window_state(WindowRecord& record) {
  const ReportedWindowState now{
      (record.state & GDK_WINDOW_STATE_MAXIMIZED) != 0,
      (record.state & GDK_WINDOW_STATE_ICONIFIED) != 0,
      (record.state & GDK_WINDOW_STATE_FULLSCREEN) != 0,
      window_keeps_above(record),
  };
  // Unchanged states send nothing; the first report always sends, since reported_state starts
  // empty.
  if (record.reported_state == now) return;
  record.reported_state = now;
  emit_to_window(record.label, WINDOW_STATE_EVENT,
                 {{"maximized", now.maximized},
                  {"minimized", now.minimized},
                  {"fullscreen", now.fullscreen},
                  {"alwaysOnTop", now.always_on_top}});
}

// The window manager's word in _NET_WM_STATE where it has said anything;
// GDK itself follows the keep-above state only for windows not yet shown.
bool window_keeps_above(const WindowRecord& record) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(record.window));
  GdkAtom type = nullptr;
  gint format = 0;
  gint length = 0;
  guchar* raw = nullptr;
  // Without a GdkWindow, or when the property cannot be read, GDK's own keep-above bit is used.
  if (!window || !gdk_property_get(window, gdk_atom_intern_static_string("_NET_WM_STATE"),
                                   gdk_atom_intern_static_string("ATOM"), 0, 1024, FALSE, &type,
                                   &format, &length, &raw)) {
    return (record.state & GDK_WINDOW_STATE_ABOVE) != 0;
  }
  std::unique_ptr<guchar, decltype(&g_free)> data(raw, &g_free);
  const GdkAtom above = gdk_atom_intern_static_string("_NET_WM_STATE_ABOVE");
  const auto* atoms = reinterpret_cast<const GdkAtom*>(data.get());
  // length is a byte count, so dividing by the size of a GdkAtom gives the number of atoms read.
  const std::size_t count = length > 0 ? static_cast<std::size_t>(length) / sizeof(GdkAtom) : 0;
  return std::find(atoms, atoms + count, above) != atoms + count;
}

void GtkShell::on_destroy(GtkWidget* widget, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  // The listeners are taken out before forget_window destroys the record holding them. They run
  // after the window has left the registry and after any last-window callback.
  std::vector<std::function<void()>> listeners;
  for (auto& record : shell->windows_) {
    if (GTK_WIDGET(record->window) == widget) listeners.swap(record->destroy_listeners);
  }
  shell->forget_window(GTK_WINDOW(widget));
  for (const auto& listener : listeners) listener();
}

// A new document starts without listeners; it registers its own.
void GtkShell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // Committed is the point where the new document replaces the old one, so the old page's counts
  // are dropped and the new page's registrations come after.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (ViewRecord* record = static_cast<GtkShell*>(data)->find_view(view)) record->listened.clear();
}

// --- dialogs, notifications, system handler ---------------------------------

std::optional<std::filesystem::path> GtkShell::pick_file(const FileDialogOptions& options) {
  FileDialogRequest request;
  request.mode = options.folder ? FileDialogRequest::Mode::open_folder : FileDialogRequest::Mode::open;
  request.title = options.title;
  request.filters = options.filters;
  request.start_folder = options.start_folder;
  // When the owner label names no window, the dialog is shown without a parent.
  const auto owned_by_caller = [this, owner_label = options.owner_window](FileDialogRequest request) {
    if (WindowRecord* owner = find_window(owner_label)) request.parent = owner->window;
    return request;
  };
  // Only the first chosen path is returned; a cancelled dialog or an empty choice gives nullopt.
  if (on_main_thread()) {
    // A synchronous caller on the main thread waits in a nested loop.
    std::optional<std::filesystem::path> answer;
    bool finished = false;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    show_file_dialog(owned_by_caller(std::move(request)), [&](std::vector<std::filesystem::path> chosen) {
      if (!chosen.empty()) answer = chosen.front();
      finished = true;
      g_main_loop_quit(loop);
    });
    // The answer may already have arrived before the loop would start; running the loop then would
    // never return.
    if (!finished) g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return answer;
  }
  auto promise = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
  auto answer = promise->get_future();
  // The owner is looked up on the main thread, where the window list lives.
  run_on_main([request = std::move(request), owned_by_caller, promise]() mutable {
    show_file_dialog(owned_by_caller(std::move(request)), [promise](std::vector<std::filesystem::path> chosen) {
      promise->set_value(chosen.empty() ? std::nullopt
                                        : std::optional<std::filesystem::path>(chosen.front()));
    });
  });
  // A caller off the main thread blocks here until the dialog on the main thread answers.
  return answer.get();
}

void GtkShell::init_notifications() {
  static std::once_flag initialised;
  // notify_init runs once per process, with the product name or a fixed fallback when no
  // configuration is present.
  std::call_once(initialised, [this] {
    notify_init(environment_.config ? environment_.config->product_name.c_str() : "ardevo");
  });
}

bool GtkShell::notification_server_answers() {
  init_notifications();
  char* name = nullptr;
  const bool answered = notify_get_server_info(&name, nullptr, nullptr, nullptr) != FALSE;
  g_free(name);
  return answered;
}

std::expected<void, std::string> GtkShell::notify(std::string_view title, std::string_view body) {
  init_notifications();
  const std::string title_text(title);
  const std::string body_text(body);
  // adopt_ref takes the reference that notify_notification_new returns, so the notification is
  // released when this returns.
  auto notification = adopt_ref(notify_notification_new(title_text.c_str(), body_text.c_str(), nullptr));
  GError* raw_error = nullptr;
  if (!notify_notification_show(notification.get(), &raw_error)) {
    // The error is freed on return; a fallback message is used when none was set.
    GErrorPtr error(raw_error);
    return std::unexpected(std::string(error ? error->message : "notification failed"));
  }
  return {};
}

std::expected<void, std::string> GtkShell::open_with_system(std::string_view uri) {
  std::string address(uri);
  // Only an absolute path without a scheme becomes a file URI; anything else, relative paths
  // included, is passed as it is. Example: "/tmp/a b.pdf" becomes a file URI with the space
  // percent-escaped.
  if (address.find("://") == std::string::npos && address.starts_with('/')) {
    GCharPtr file_uri(g_filename_to_uri(address.c_str(), nullptr, nullptr));
    if (!file_uri) return std::unexpected("invalid path: " + address);
    address = file_uri.get();
  }
  GError* raw_error = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    return std::unexpected(std::string(error ? error->message : "cannot open " + address));
  }
  return {};
}

// --- asset scope ------------------------------------------------------------

std::expected<void, std::string> GtkShell::allow_file(const std::filesystem::path& file) {
  // Both scope calls go straight to the environment's asset scope, which outlives the shell.
  return environment_.scope->allow_file(file);
}

std::expected<void, std::string> GtkShell::allow_directory(const std::filesystem::path& dir) {
  return environment_.scope->allow_directory(dir);
}

}  // namespace ardevo::gtk
