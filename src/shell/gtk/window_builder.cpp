#include "shell/gtk/window_builder.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "shell/gtk/glib_handles.h"
#include "shell/gtk/media_permission.h"
#include "shell/gtk/navigation_policy.h"

namespace ardevo::gtk {
namespace {

// The custom title bar of an undecorated window: empty and zero pixels high,
// so the window keeps its resize edges and shadow but shows no caption.
constexpr const char* EMPTY_TITLEBAR_CSS =
    "* { min-height: 0; padding: 0; margin: 0; border: none; background: none; "
    "box-shadow: none; }";

// An undecorated window without the drop shadow that GTK draws around its
// client-side frame when a compositor runs.
constexpr const char* NO_SHADOW_CSS =
    "decoration, decoration:backdrop { box-shadow: none; margin: 0; }";

void add_widget_css(GtkWidget* widget, const char* css) {
  auto provider = adopt_ref(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

GtkWidget* empty_titlebar() {
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  add_widget_css(bar, EMPTY_TITLEBAR_CSS);
  gtk_widget_set_size_request(bar, -1, 0);
  gtk_widget_show(bar);
  return bar;
}

bool can_be_transparent(GtkWidget* window) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  return screen && gdk_screen_get_rgba_visual(screen) && gdk_screen_is_composited(screen);
}

// WebKit's own menu (navigation, "Open Image in New Window", ...) has no
// place in the application's windows; the pages draw their own menus from the
// DOM event, which comes first. Text fields keep it for cut, copy and paste.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) {
  return webkit_hit_test_result_context_is_editable(hit) ? FALSE : TRUE;
}

// Keeps an app web view on the app pages. Navigations that stay are left to
// WebKit (which opens no new windows here); a web address the user followed
// goes to the system's browser, never into the view.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view address = uri ? uri : "";
  switch (judge_app_navigation(address, webkit_navigation_action_is_user_gesture(action))) {
    case NavigationVerdict::stay:
      return FALSE;
    case NavigationVerdict::open_in_browser:
      g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
      break;
    case NavigationVerdict::refuse:
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

std::string page_address(std::string_view page) {
  if (page.find("://") != std::string_view::npos) return std::string(page);
  while (page.starts_with('/')) page.remove_prefix(1);
  return "app://localhost/" + std::string(page);
}

std::string document_start_script(std::string_view asset_base_url, std::string_view window_label,
                                  std::string_view webview_label) {
  const nlohmann::json info = {
      {"assetBase", asset_base_url},
      {"windowLabel", window_label},
      {"webviewLabel", webview_label},
  };
  return "(() => {\n"
         "  if (location.protocol !== 'app:' || location.host !== 'localhost') return;\n"
         "  Object.defineProperty(window, '__ardevoShell', { value: Object.freeze(" +
         info.dump() +
         ") });\n"
         "})();\n";
}

WebKitWebView* build_web_view(const ShellEnvironment& environment, std::string_view window_label,
                              std::string_view webview_label, WebKitWebView* share_process_of) {
  auto content = adopt_ref(webkit_user_content_manager_new());
  const std::string source =
      document_start_script(environment.asset_base_url, window_label, webview_label);
  const char* const local_pages[] = {"app://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, local_pages, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);

  auto settings = adopt_ref(webkit_settings_new());
  g_object_set(settings.get(), "enable-javascript", TRUE, "media-playback-requires-user-gesture",
               FALSE, "javascript-can-open-windows-automatically", FALSE,
               "enable-developer-extras", FALSE, "enable-media-stream", TRUE, nullptr);
  // Fake microphones and cameras for the end-to-end tests of the recording pages.
  if (environment.mock_capture_devices) {
    webkit_settings_set_enable_mock_capture_devices(settings.get(), TRUE);
  }

  // Autoplay with sound is allowed in so many words: a view made while an
  // automation session runs does not get that default otherwise.
  auto policies = adopt_ref(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  // A related view takes its web context from the view it is related to.
  auto* view = WEBKIT_WEB_VIEW(
      share_process_of
          ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", share_process_of,
                         "user-content-manager", content.get(), "settings", settings.get(),
                         "website-policies", policies.get(), "is-controlled-by-automation",
                         environment.automation ? TRUE : FALSE, nullptr)
          : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", environment.context,
                         "user-content-manager", content.get(), "settings", settings.get(),
                         "website-policies", policies.get(), "is-controlled-by-automation",
                         environment.automation ? TRUE : FALSE, nullptr));
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  answer_media_permissions(view);
  return view;
}

GdkMonitor* default_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  return monitor;
}

PixelSize minimum_size_of(const WindowSpec& spec) {
  return {static_cast<int>(std::lround(std::max(0.0, spec.min_width))),
          static_cast<int>(std::lround(std::max(0.0, spec.min_height)))};
}

PixelBox work_area_of(GdkMonitor* monitor) {
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  return {work.x, work.y, work.width, work.height};
}

std::unique_ptr<WindowRecord> build_window(const ShellEnvironment& environment,
                                           const WindowSpec& spec,
                                           WebKitWebView* share_process_of) {
  auto record = std::make_unique<WindowRecord>();
  record->label = spec.label;
  record->spec = spec;
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  record->window = window;

  gtk_window_set_title(window, spec.title.c_str());
  // The role tells the application's windows apart to the window system
  // (WM_WINDOW_ROLE), which sees one title and class on all of them.
  gtk_window_set_role(window, spec.label.c_str());
  const PixelSize minimum = minimum_size_of(spec);
  PixelSize size{static_cast<int>(std::lround(spec.width)), static_cast<int>(std::lround(spec.height))};
  // A centred window starts inside its monitor's work area, whatever its size.
  if (GdkMonitor* monitor = default_monitor(); monitor && !spec.position) {
    size = fit_in_work_area(size, minimum, work_area_of(monitor));
  }
  gtk_window_set_default_size(window, size.width, size.height);
  if (minimum.width > 0 || minimum.height > 0) {
    GdkGeometry hints{};
    hints.min_width = minimum.width;
    hints.min_height = minimum.height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window, spec.resizable);
  if (!spec.decorations) gtk_window_set_titlebar(window, empty_titlebar());
  if (!spec.decorations && !spec.shadow) add_widget_css(widget, NO_SHADOW_CSS);
  if (spec.always_on_top) gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_focus_on_map(window, spec.focus);
  if (spec.position) {
    gtk_window_move(window, static_cast<int>(std::lround(spec.position->first)),
                    static_cast<int>(std::lround(spec.position->second)));
  } else {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }

  const bool transparent = spec.transparent && can_be_transparent(widget);
  if (transparent) {
    gtk_widget_set_visual(widget, gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)));
    gtk_widget_set_app_paintable(widget, TRUE);
  }

  auto view_record = std::make_unique<ViewRecord>();
  view_record->label = spec.webview_label.empty() ? spec.label : spec.webview_label;
  view_record->window_label = spec.label;
  view_record->view =
      build_web_view(environment, spec.label, view_record->label, share_process_of);
  // A view made for a page elsewhere (the YouTube player) has a filter of its own.
  if (is_app_page_address(page_address(spec.page))) {
    g_signal_connect(view_record->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  }
  if (transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_record->view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_record->view));
  record->views.push_back(std::move(view_record));
  return record;
}

}  // namespace ardevo::gtk
