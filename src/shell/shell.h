// The back end's view of the desktop shell. Command bodies reach windows,
// events, dialogs, notifications, the system handler and the asset scope only
// through this interface; the GTK implementation lives in src/shell/gtk and
// tests use a recording fake.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ardevo {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; matched in any letter case
};

struct FileDialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> start_folder;
  std::optional<std::string> default_name;  // save dialogs only
  bool folder = false;                        // pick a folder instead of a file
  // The label of the window that asked: the dialog is modal to it. None, or a
  // window that is gone, opens the dialog without an owner.
  std::string owner_window;
};

// Physical pixels for positions and sizes, as the window system reports them.
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  double scale_factor = 1.0;
};

struct WindowSpec {
  std::string label;
  std::string page;   // embedded page path, e.g. "index.html"
  std::string title;
  double width = 800;  // logical pixels
  double height = 600;
  double min_width = 0;
  double min_height = 0;
  // Outer top-left corner in logical pixels; centred on the primary monitor
  // when absent.
  std::optional<std::pair<double, double>> position;
  bool decorations = false;
  bool transparent = true;
  bool resizable = true;
  bool focus = true;
  // Stays above other windows (and is not kept below them).
  bool always_on_top = false;
  // The drop shadow of an undecorated window where a compositor draws one.
  bool shadow = true;
  // The label of the window's web view; the window's own label when empty.
  std::string webview_label;
  // The web-view settings profile named by its argument string; windows built
  // in code get WEBVIEW_BROWSER_ARGS through apply_browser_args, the same
  // profile as the main window's configured browser_args.
  std::string browser_args;
};

enum class TitlebarTheme { dark, light };

// A child web view's place in its window, logical pixels.
struct ViewBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const ViewBox&, const ViewBox&) = default;
};

// What a remote view's navigation filter decides for an address.
enum class NavigationVerdict {
  allow,            // the view loads it
  open_externally,  // a main-frame navigation the user started opens in the
                    // default browser; the view stays on its page
  refuse,           // nothing loads, nothing opens
};

// The frame a remote view's navigation loads into. The web engine tells it
// at the response stage only, which a page-made about: document never
// reaches.
enum class NavigationFrame { top, sub, unknown };

// A web view showing pages from the web. It has no access to the command
// table; its one channel is the page bridge, a script in an isolated world of
// the top frame that relays `bridged_command` calls from the page's own
// scripts.
struct RemoteViewSpec {
  std::string label;
  std::string url;
  // Runs in the page's own world of the top frame, before its scripts.
  std::string document_script;
  std::string bridged_command;
  // Pages whose bridge calls are passed on, checked on every call.
  std::function<bool(std::string_view url)> may_call;
  // The top frame keeps no document that this does not allow there: one that
  // commits anyway (no stage before tells its frame) is replaced at once by
  // the last page the top frame showed, or by `url`.
  std::function<NavigationVerdict(std::string_view url, NavigationFrame frame)> navigation;
  // The HTML shown in place of the web engine's own page when a top-level
  // page of the view cannot be loaded; none keeps the engine's page.
  std::function<std::string(std::string_view failing_url)> load_failed_page;
};

// A window holding a remote view and a local page side by side.
struct SplitWindowSpec {
  WindowSpec window;  // its page and webview_label are not used
  RemoteViewSpec remote;
  std::string local_label;
  std::string local_page;
  // The boxes of the remote and the local view for a window of this inner
  // size in logical pixels; asked again on every resize and scale change.
  std::function<std::pair<ViewBox, ViewBox>(double width, double height)> layout;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Events. Callable from any thread; delivered in order per web view, to
  // local pages only. The payload's keys reach the page in the order given.
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  virtual void emit_to(std::string_view webview_label, std::string_view event,
                       const nlohmann::ordered_json& payload) = 0;

  // Runs `work` on the main thread. From the main thread it runs at once.
  virtual void run_on_main(std::function<void()> work) = 0;

  // Windows. Main thread only unless stated.
  virtual bool window_exists(std::string_view label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual std::expected<void, std::string> create_window(const WindowSpec& spec) = 0;
  // The outer position and the scale factor; none when either cannot be read.
  virtual std::optional<WindowGeometry> window_geometry(std::string_view label) const = 0;
  // Whether the window has the input focus; fails when it cannot be asked.
  virtual std::expected<bool, std::string> window_has_focus(std::string_view label) const = 0;
  // Calls `listener` on the main thread with true when the window gains the
  // focus and false when it loses it, for as long as the window lives.
  virtual void watch_window_focus(std::string_view label,
                                  std::function<void(bool focused)> listener) = 0;
  virtual std::expected<void, std::string> unminimize_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> show_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> focus_window(std::string_view label) = 0;
  // The same close request a page's close button makes.
  virtual std::expected<void, std::string> request_window_close(std::string_view label) = 0;
  // Calls `listener` on the main thread once, when the window is destroyed.
  virtual void watch_window_destroyed(std::string_view label, std::function<void()> listener) = 0;
  // The primary monitor's full area in physical pixels and its scale factor;
  // none when the window system names no primary monitor.
  virtual std::optional<WindowGeometry> primary_monitor() const = 0;
  virtual void set_titlebar_theme(std::string_view label, TitlebarTheme theme) = 0;

  // Windows with two web views, and the web views themselves. Main thread.
  // A window that cannot be completed is destroyed again.
  virtual std::expected<void, std::string> create_split_window(const SplitWindowSpec& spec) = 0;
  virtual bool webview_exists(std::string_view label) const = 0;
  virtual std::expected<void, std::string> navigate_webview(std::string_view label,
                                                            std::string_view url) = 0;
  // Hands the script to the view's current page; the result is not awaited.
  virtual std::expected<void, std::string> evaluate_in_webview(std::string_view label,
                                                               std::string_view script) = 0;

  // Dialogs. Called from worker threads; they wait for the user's answer,
  // which the shell collects on the main thread.
  virtual std::optional<std::filesystem::path> pick_file(const FileDialogOptions& options) = 0;

  // Desktop notification through the system's notification service.
  virtual std::expected<void, std::string> notify(std::string_view title,
                                                  std::string_view body) = 0;

  // Opens a URL or file with the system's handler; never through a command line.
  virtual std::expected<void, std::string> open_with_system(std::string_view uri) = 0;

  // The asset scope: files pages may load through the loopback asset server.
  // Callable from any thread.
  virtual std::expected<void, std::string> allow_file(const std::filesystem::path& file) = 0;
  // Grants the folder and the entries directly inside it, not sub-folders.
  virtual std::expected<void, std::string> allow_directory(const std::filesystem::path& dir) = 0;
};

}  // namespace ardevo
