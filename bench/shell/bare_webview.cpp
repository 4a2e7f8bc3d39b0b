// The yardstick of the shell benchmarks: the smallest WebKitGTK program with
// one window, a page served from a custom scheme and a custom-scheme echo
// handler. A POST to echo://localhost/open-window opens a new window whose
// new web view loads the body as its address. With --proxy URL --cert FILE
// --host NAME..., https and http go through that proxy and the certificate
// is accepted for those hosts, as the application's test program does.
// Built and run by bench/shell/run and bench/youtube-study/window-open.
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* PAGE =
    "<!doctype html><html><head><meta charset='utf-8'><title>bare</title></head>"
    "<body><h1>bare</h1></body></html>";

void answer(WebKitURISchemeRequest* request, const std::string& body, const char* type) {
  // The body is copied to the heap so its bytes outlive this call; the GBytes owns the copy and
  // deletes it through the lambda when its last reference is dropped, not when this function
  // returns.
  auto* copy = new std::string(body);
  GBytes* bytes = g_bytes_new_with_free_func(copy->data(), copy->size(),
                                             [](gpointer d) { delete static_cast<std::string*>(d); }, copy);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, copy->size());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type);
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", "bare://localhost");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only this function's references are dropped here.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_page(WebKitURISchemeRequest* request, gpointer) { answer(request, PAGE, "text/html"); }

// Set once while main reads the arguments, before any view exists; every web view, including those
// opened later, is created with it.
bool automation = false;

void open_window(WebKitWebContext* context, const std::string& address) {
  // Unlike the main window, this one has no destroy handler, so closing it leaves gtk_main running
  // and only the view's close signal tears it down.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 960, 640);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "is-controlled-by-automation", automation, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) {
                     gtk_widget_destroy(GTK_WIDGET(w));
                   }),
                   window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
  gtk_widget_show_all(window);
}

// Answers the request's body as it came.
void on_echo(WebKitURISchemeRequest* request, gpointer context) {
  std::string body;
  if (GInputStream* input = webkit_uri_scheme_request_get_http_body(request)) {
    // Reads synchronously until g_input_stream_read returns 0 at the end or -1 on error; a
    // 10000-byte body takes reads of 4096, 4096 and 1808 bytes, and an error answers whatever was
    // read so far.
    char chunk[4096];
    gssize got;
    while ((got = g_input_stream_read(input, chunk, sizeof chunk, nullptr, nullptr)) > 0) {
      body.append(chunk, static_cast<std::size_t>(got));
    }
    g_object_unref(input);
  }
  // Every other path echoes the body unchanged; this path instead uses the body as the new
  // window's address and answers the JSON literal null.
  if (std::strcmp(webkit_uri_scheme_request_get_path(request), "/open-window") == 0) {
    open_window(static_cast<WebKitWebContext*>(context), body);
    body = "null";
  }
  answer(request, body, "application/json");
}

}  // namespace

int main(int argc, char** argv) {
  const char* proxy = nullptr;
  const char* certificate = nullptr;
  std::vector<const char*> hosts;
  for (int i = 1; i < argc; ++i) {
    // --automation counts wherever it appears; a value flag takes the next argument only if one
    // remains, so a trailing --proxy with no value is skipped.
    automation |= std::strcmp(argv[i], "--automation") == 0;
    if (i + 1 < argc && std::strcmp(argv[i], "--proxy") == 0) proxy = argv[++i];
    else if (i + 1 < argc && std::strcmp(argv[i], "--cert") == 0) certificate = argv[++i];
    else if (i + 1 < argc && std::strcmp(argv[i], "--host") == 0) hosts.push_back(argv[++i]);
  }
  // Restricting GDK to X11 has to happen before gtk_init picks a backend.
  gdk_set_allowed_backends("x11");
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_new();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"bare", "echo"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(context, "bare", on_page, nullptr, nullptr);
  // The context is passed as user data so on_echo opens its windows in the same context, with the
  // same schemes, proxy and certificate rules.
  webkit_web_context_register_uri_scheme(context, "echo", on_echo, context, nullptr);
  if (proxy) {
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(nullptr, nullptr);
    webkit_network_proxy_settings_add_proxy_for_scheme(settings, "http", proxy);
    webkit_network_proxy_settings_add_proxy_for_scheme(settings, "https", proxy);
    webkit_website_data_manager_set_network_proxy_settings(
        webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
        settings);
    webkit_network_proxy_settings_free(settings);
  }
  // --host names only take effect together with --cert.
  if (certificate) {
    GTlsCertificate* tls = g_tls_certificate_new_from_file(certificate, nullptr);
    for (const char* host : hosts) webkit_web_context_allow_tls_certificate_for_host(context, tls, host);
    if (tls) g_object_unref(tls);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "is-controlled-by-automation", automation, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  // Only the first window's destroy ends the main loop and the program.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // Each automation session gets the application name bare, and its create-web-view handler
    // returns the main view, so the driver works in the window opened here rather than in a new
    // one.
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer v) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "bare");
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer w) {
                                          return static_cast<WebKitWebView*>(w);
                                        }),
                                        v);
                     }),
                     view);
  }
  // Loaded only after the schemes, proxy and certificate are set up on the context, so the first
  // request already sees them.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
