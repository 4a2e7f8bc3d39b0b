#include "shell/gtk/web_context.h"

#include "config/app_config.h"
#include "platform/folders.h"

namespace ardevo::gtk {
namespace {

WebKitWebView* main_web_view(GtkShell& shell) {
  WindowRecord* main = shell.find_window(shell.environment().config->main_window.label);
  return main && !main->views.empty() ? main->views.front()->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(PACKAGE_NAME).c_str());
  webkit_application_info_set_version(info, 0, 3, 3);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer shell) -> WebKitWebView* {
                     return main_web_view(*static_cast<GtkShell*>(shell));
                   }),
                   data);
}

// The model of the application's own pages, and the engine's default, which
// a WebKitWebContext starts with.
constexpr WebKitCacheModel LOCAL_PAGES_CACHE_MODEL = WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER;
constexpr WebKitCacheModel DEFAULT_CACHE_MODEL = WEBKIT_CACHE_MODEL_WEB_BROWSER;

// Holds alive, main thread only.
int default_cache_model_holds = 0;

}  // namespace

DefaultCacheModelHold::DefaultCacheModelHold(WebKitWebContext* context)
    : context_(add_ref(context)) {
  if (default_cache_model_holds++ == 0) {
    webkit_web_context_set_cache_model(context_.get(), DEFAULT_CACHE_MODEL);
  }
}

DefaultCacheModelHold::~DefaultCacheModelHold() {
  if (--default_cache_model_holds == 0) {
    webkit_web_context_set_cache_model(context_.get(), LOCAL_PAGES_CACHE_MODEL);
  }
}

GObjectPtr<WebKitWebContext> make_web_context(bool automation) {
  const std::string data_folder = webview_data_dir().string();
  const std::string cache_folder = (app_cache_dir() / "webview").string();
  auto manager = adopt_ref(webkit_website_data_manager_new(
      "base-data-directory", data_folder.c_str(), "base-cache-directory", cache_folder.c_str(),
      nullptr));
  auto context = adopt_ref(webkit_web_context_new_with_website_data_manager(manager.get()));
  // The web engine's memory cache keeps images that no element shows any
  // more; AVIF photos kept there hold much of their decoded memory, so
  // stepping through a folder of them grew the web process by gigabytes. The
  // pages show local files, which gain little from that cache, so it is
  // turned off while no remote pages are shown (DefaultCacheModelHold); an
  // image that another element still shows stays shared.
  webkit_web_context_set_cache_model(context.get(), LOCAL_PAGES_CACHE_MODEL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  for (const char* scheme : {"app", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  if (automation) webkit_web_context_set_automation_allowed(context.get(), TRUE);
  return context;
}

void serve_automation(WebKitWebContext* context, GtkShell& shell) {
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
}

}  // namespace ardevo::gtk
