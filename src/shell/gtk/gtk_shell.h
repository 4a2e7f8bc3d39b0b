// GtkShell: the Shell on GTK 3 and WebKitGTK. It keeps the registry of
// windows and web views by label, delivers events to the local pages that
// listen to them, and runs dialogs, notifications and the asset scope.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "shell/gtk/asset_scope.h"
#include "shell/page_call.h"
#include "shell/shell.h"

namespace ardevo::gtk {

struct ViewRecord {
  std::string label;
  std::string window_label;
  WebKitWebView* view = nullptr;  // owned by its window's widget tree
  // Event name -> how many listeners the current page holds for it.
  std::map<std::string, int, std::less<>> listened;
  // A view of remote pages: no ipc:// calls, only its page bridge.
  bool remote = false;
};

// A call a remote view's page bridge received: the command, its JSON body,
// whether the view's current page may call at all, and how to answer.
using BridgeDispatcher = std::function<void(ViewRecord& caller, const std::string& command,
                                            std::string body, bool page_may_call,
                                            Responder responder)>;

struct RemoteViewState;
struct RemoteViewStateFree {
  void operator()(RemoteViewState* state) const;
};

// The primary-button press that a page may turn into a window drag.
struct PrimaryPress {
  guint button = 1;
  int root_x = 0;
  int root_y = 0;
  guint32 time = 0;
};

// What the pages hear of a window's state.
struct ReportedWindowState {
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool always_on_top = false;
  friend bool operator==(const ReportedWindowState&, const ReportedWindowState&) = default;
};

struct WindowRecord {
  std::string label;
  WindowSpec spec;
  GtkWindow* window = nullptr;  // owned by GTK until destroyed
  std::vector<std::unique_ptr<ViewRecord>> views;
  GdkWindowState state = static_cast<GdkWindowState>(0);
  WindowGeometry last_reported;  // for the moved and resized events
  // A size asked of the window system that has not arrived yet, in logical
  // pixels: centring uses it, since the window still reports its old size.
  std::optional<std::pair<int, int>> pending_size;
  bool dark_theme = true;
  std::vector<std::function<void(bool)>> focus_listeners;
  std::vector<std::function<void()>> destroy_listeners;
  std::optional<ReportedWindowState> reported_state;
  // The primary button held down in one of the window's views, if any.
  std::optional<PrimaryPress> held_press;
  // Windows holding a remote view and a local page.
  std::unique_ptr<RemoteViewState, RemoteViewStateFree> remote;
  std::function<std::pair<ViewBox, ViewBox>(double, double)> layout;
};

// What the shell is built from; all of it outlives the shell.
struct ShellEnvironment {
  const AppConfig* config = nullptr;
  WebKitWebContext* context = nullptr;
  AssetScope* scope = nullptr;
  std::string asset_base_url;  // "http://127.0.0.1:<port>/<token>/"
  bool automation = false;
  bool mock_capture_devices = false;  // only the end-to-end test program sets it
};

// Events the shell itself sends to the pages of one window.
inline constexpr std::string_view WINDOW_RESIZED_EVENT = "shell:window-resized";
inline constexpr std::string_view WINDOW_MOVED_EVENT = "shell:window-moved";
inline constexpr std::string_view DRAG_DROP_EVENT = "shell:drag-drop";
// {maximized, minimized, fullscreen, alwaysOnTop} as the window system reports them.
inline constexpr std::string_view WINDOW_STATE_EVENT = "shell:window-state";

// Whether the window stays above others, as the window manager reports it.
bool window_keeps_above(const WindowRecord& record);

class GtkShell final : public Shell {
 public:
  explicit GtkShell(ShellEnvironment environment);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Shell
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void emit_to(std::string_view webview_label, std::string_view event,
               const nlohmann::ordered_json& payload) override;
  void run_on_main(std::function<void()> work) override;
  bool window_exists(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  std::expected<void, std::string> create_window(const WindowSpec& spec) override;
  std::optional<WindowGeometry> window_geometry(std::string_view label) const override;
  std::expected<bool, std::string> window_has_focus(std::string_view label) const override;
  void watch_window_focus(std::string_view label,
                          std::function<void(bool focused)> listener) override;
  std::expected<void, std::string> unminimize_window(std::string_view label) override;
  std::expected<void, std::string> show_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  std::expected<void, std::string> request_window_close(std::string_view label) override;
  void watch_window_destroyed(std::string_view label, std::function<void()> listener) override;
  std::optional<WindowGeometry> primary_monitor() const override;
  void set_titlebar_theme(std::string_view label, TitlebarTheme theme) override;
  std::expected<void, std::string> create_split_window(const SplitWindowSpec& spec) override;
  bool webview_exists(std::string_view label) const override;
  std::expected<void, std::string> navigate_webview(std::string_view label,
                                                    std::string_view url) override;
  std::expected<void, std::string> evaluate_in_webview(std::string_view label,
                                                       std::string_view script) override;
  std::optional<std::filesystem::path> pick_file(const FileDialogOptions& options) override;
  std::expected<void, std::string> notify(std::string_view title, std::string_view body) override;
  // Whether a notification server answers on the session bus (a D-Bus round
  // trip: not for the main thread).
  bool notification_server_answers();
  std::expected<void, std::string> open_with_system(std::string_view uri) override;
  std::expected<void, std::string> allow_file(const std::filesystem::path& file) override;
  std::expected<void, std::string> allow_directory(const std::filesystem::path& dir) override;

  // Registry, main thread only.
  WindowRecord* find_window(std::string_view label);
  ViewRecord* find_view(WebKitWebView* view);
  ViewRecord* find_view(std::string_view label);
  // A view of the application's own pages whose web process a new view of
  // those pages joins (null when none is open): each separate process costs
  // a start of well over 100 ms and its own memory. Views of remote pages
  // never join one.
  WebKitWebView* app_view_to_share() const;
  const std::vector<std::unique_ptr<WindowRecord>>& windows() const { return windows_; }
  const ShellEnvironment& environment() const { return environment_; }

  // Where remote views' bridge calls go (the access check and the table).
  void set_bridge_dispatcher(BridgeDispatcher dispatcher) { bridge_ = std::move(dispatcher); }
  const BridgeDispatcher& bridge_dispatcher() const { return bridge_; }

  // Called once the last window has been destroyed.
  void set_last_window_closed(std::function<void()> callback);

  // Listener bookkeeping of a view's current page, main thread only.
  void add_listener(ViewRecord& view, std::string_view event);
  void remove_listener(ViewRecord& view, std::string_view event);

  // Sends an event to the pages of one window's web views; any thread.
  void emit_to_window(std::string_view window_label, std::string_view event,
                      const nlohmann::json& payload);

  // Whether the pages prefer the dark theme.
  bool prefers_dark() const { return prefers_dark_; }

 private:
  void init_notifications();
  enum class Target { all, webview, window };
  struct PendingEvent {
    Target target;
    std::string target_label;
    std::string name;
    std::string payload_json;
  };

  void queue_event(PendingEvent event);
  void deliver_pending_events();
  void deliver(const PendingEvent& event);
  void forget_window(GtkWindow* window);
  void report_geometry(WindowRecord& record);
  void watch_window(WindowRecord& record);
  void watch_view(WindowRecord& record, ViewRecord& view);

  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data);
  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data);
  static gboolean on_property(GtkWidget* widget, GdkEventProperty* event, gpointer data);
  void report_window_state(WindowRecord& record);
  static void on_destroy(GtkWidget* widget, gpointer data);
  static gboolean on_view_button(GtkWidget* widget, GdkEventButton* event, gpointer data);
  static void on_active_changed(GObject* window, GParamSpec*, gpointer data);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);

  ShellEnvironment environment_;
  std::vector<std::unique_ptr<WindowRecord>> windows_;
  std::function<void()> last_window_closed_;
  BridgeDispatcher bridge_;
  bool prefers_dark_ = true;

  std::mutex events_lock_;
  std::deque<PendingEvent> pending_events_;
};

}  // namespace ardevo::gtk
