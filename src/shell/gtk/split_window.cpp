// Windows holding a remote view (pages from the web) and a local page side by
// side. The remote view gets its own content manager with the page's
// document script and the page bridge: a script in an isolated world of the
// top frame that relays bridge calls, posted by the page as DOM events, to a
// script message handler. Frames other than the top one have no bridge. Its
// navigations pass the view's filter before any request is made: a refused
// address never leaves the view. The navigation stage does not tell which
// frame navigates, so an address for the browser is opened only when the
// top document did not hand its focus to a frame (a click or key press in a
// frame does). The response stage asks the filter again, now naming the
// frame, before a document is shown; it also sees the redirects that the
// navigation stage did not. A document without a response (about:srcdoc)
// passes both stages, and a form's POST to a blob: address never reaches the
// second: when such a document commits in the top frame, or fails to load
// there, the view loads its page again at once.
#include <cmath>
#include <optional>

#include "core/json_depth.h"
#include "shell/gtk/glib_handles.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/web_context.h"
#include "shell/gtk/window_builder.h"

namespace ardevo::gtk {

namespace {

constexpr const char* kBridgeWorld = "ardevo-bridge";
constexpr const char* kBridgeHandler = "ardevoBridge";

// Runs in the isolated world: the page's scripts cannot see the handler, and
// an iframe's document never gets this script.
constexpr const char* kBridgeRelayScript = R"js((() => {
  if (location.protocol !== "https:") return;
  const handler = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.ardevoBridge;
  if (!handler) return;
  document.addEventListener("ardevo-bridge-call", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    try {
      const answer = handler.postMessage(detail);
      if (answer && answer.catch) answer.catch(() => {});
    } catch (error) {}
  });
})();)js";

}  // namespace

struct RemoteViewState {
  GtkShell* shell = nullptr;
  ViewRecord* view = nullptr;
  RemoteViewSpec spec;
  GObjectPtr<WebKitUserContentManager> content;
  // The last address the top frame showed that it may show: where the view
  // goes back to when anything else commits there.
  std::string page;
  // From a load's start to its commit or end the view's address is the one
  // asked for, not the document shown.
  bool provisional = false;
  // The remote site's pages get the engine's caches while the view lives.
  std::optional<DefaultCacheModelHold> cache_hold;

  RemoteViewState() = default;
  RemoteViewState(const RemoteViewState&) = delete;
  RemoteViewState& operator=(const RemoteViewState&) = delete;
  // The view can outlive its window's record by a moment while GTK tears it
  // down; no signal may reach this state after it is gone.
  ~RemoteViewState() {
    if (content) g_signal_handlers_disconnect_by_data(content.get(), this);
    if (view && view->view) g_signal_handlers_disconnect_by_data(view->view, this);
  }
};

void RemoteViewStateFree::operator()(RemoteViewState* state) const { delete state; }

namespace {

std::string request_uri(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// True in the top document when its focus went into a frame: the user's
// click or key press that started the navigation happened in that frame.
constexpr const char* kFocusInFrameScript = R"js((() => {
  const focused = document.activeElement;
  return Boolean(focused) && ["IFRAME", "FRAME", "OBJECT", "EMBED"].includes(focused.tagName);
})())js";

struct PendingOpen {
  GtkShell* shell;
  std::string uri;
};

void on_focus_checked(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingOpen> pending(static_cast<PendingOpen*>(data));
  GError* raw_error = nullptr;
  GObjectPtr<JSCValue> focus_in_frame(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
  GErrorPtr error(raw_error);
  // When the top document cannot answer, the frame is unknown: nothing opens.
  if (error || !focus_in_frame || jsc_value_to_boolean(focus_in_frame.get())) return;
  (void)pending->shell->open_with_system(pending->uri);
}

// The navigation itself is refused by the caller; the browser gets the
// address once the top document has said that the user acted there.
void open_externally_if_top_started(WebKitWebView* view, RemoteViewState& state, const std::string& uri) {
  webkit_web_view_evaluate_javascript(view, kFocusInFrameScript, -1, kBridgeWorld, nullptr, nullptr,
                                      on_focus_checked, new PendingOpen{state.shell, uri});
}

gboolean on_remote_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& state = *static_cast<RemoteViewState*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
      type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = request_uri(webkit_navigation_action_get_request(action));
    const bool gesture = webkit_navigation_action_is_user_gesture(action);
    // A new window's address would load into this view's top frame.
    const NavigationVerdict verdict = state.spec.navigation(
        uri, type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ? NavigationFrame::unknown : NavigationFrame::top);
    if (verdict == NavigationVerdict::allow) {
      if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
      } else {
        // No second window: an allowed address loads in this view.
        webkit_policy_decision_ignore(decision);
        webkit_web_view_load_uri(view, uri.c_str());
      }
      return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (verdict == NavigationVerdict::open_externally && gesture) open_externally_if_top_started(view, state, uri);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const std::string uri = request_uri(webkit_response_policy_decision_get_request(response));
    const NavigationFrame frame = webkit_response_policy_decision_is_main_frame_main_resource(response)
                                      ? NavigationFrame::top
                                      : NavigationFrame::sub;
    if (state.spec.navigation(uri, frame) == NavigationVerdict::allow) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

bool top_may_show(const RemoteViewState& state, std::string_view uri) {
  return state.spec.navigation(uri, NavigationFrame::top) == NavigationVerdict::allow;
}

void show_page_again(WebKitWebView* view, const RemoteViewState& state) {
  webkit_web_view_load_uri(view, state.page.c_str());
}

// A document the top frame may not show is replaced as soon as it commits, so
// none stays there.
void on_remote_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& state = *static_cast<RemoteViewState*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    state.provisional = true;
  } else if (event == WEBKIT_LOAD_FINISHED) {
    state.provisional = false;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    state.provisional = false;
    const char* uri = webkit_web_view_get_uri(view);
    if (uri && top_may_show(state, uri)) {
      state.page = uri;
    } else {
      show_page_again(view, state);
    }
  }
}

// Moves within the document (history.pushState, a fragment) change the
// address without a load; the page to go back to follows them.
void on_remote_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto& state = *static_cast<RemoteViewState*>(data);
  if (state.provisional) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && top_may_show(state, uri)) state.page = uri;
}

// The remote view never makes a second view, whatever a page asks.
GtkWidget* on_remote_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A page that could not be loaded shows the view's own page instead of the
// engine's English one; stopped or refused navigations are no failure.
gboolean on_remote_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri, GError* error,
                               gpointer data) {
  const auto* state = static_cast<RemoteViewState*>(data);
  if (!failing_uri) return FALSE;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR) {
    return FALSE;
  }
  // A document the top frame may not show failed: no failure page stands in
  // for it, the view's page comes back.
  if (!top_may_show(*state, failing_uri)) {
    show_page_again(view, *state);
    return TRUE;
  }
  if (!state->spec.load_failed_page) return FALSE;
  const std::string page = state->spec.load_failed_page(failing_uri);
  webkit_web_view_load_alternate_html(view, page.c_str(), failing_uri, nullptr);
  return TRUE;
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto& state = *static_cast<RemoteViewState*>(data);
  auto shared_reply = std::shared_ptr<WebKitScriptMessageReply>(
      webkit_script_message_reply_ref(reply), webkit_script_message_reply_unref);
  auto fail = [&shared_reply](const char* text) {
    webkit_script_message_reply_return_error_message(shared_reply.get(), text);
    return TRUE;
  };
  if (!jsc_value_is_string(value)) return fail("invalid bridge call");
  GCharPtr text(jsc_value_to_string(value));
  // Any page the view may show posts here, so the call is depth-checked
  // before it is parsed.
  const auto parsed = parse_outside_json(text.get());
  if (!parsed) return fail("invalid bridge call");
  const nlohmann::json& call = *parsed;
  if (!call.is_object() || !call.contains("command") || !call["command"].is_string()) {
    return fail("invalid bridge call");
  }
  const std::string command = call["command"].get<std::string>();
  // The page may have moved on since the script posted: judge the page the
  // view shows now. A call it may not make is refused without its arguments.
  const char* current = webkit_web_view_get_uri(state.view->view);
  const bool page_may_call =
      command == state.spec.bridged_command && current && state.spec.may_call(current);
  const std::string body =
      page_may_call && call.contains("args") ? call["args"].dump() : std::string("{}");
  Responder responder([shared_reply](Answer&& answer) {
    struct Finish {
      std::shared_ptr<WebKitScriptMessageReply> reply;
      Answer answer;
    };
    auto* finish = new Finish{shared_reply, std::move(answer)};
    g_main_context_invoke(
        nullptr,
        +[](gpointer raw) -> gboolean {
          std::unique_ptr<Finish> done(static_cast<Finish*>(raw));
          if (done->answer.kind == Answer::Kind::error) {
            webkit_script_message_reply_return_error_message(done->reply.get(),
                                                             done->answer.text.c_str());
          } else {
            JSCContext* context = jsc_context_new();
            JSCValue* result = jsc_value_new_string(context, done->answer.text.c_str());
            webkit_script_message_reply_return_value(done->reply.get(), result);
            g_object_unref(result);
            g_object_unref(context);
          }
          return G_SOURCE_REMOVE;
        },
        finish);
  });
  if (const auto& dispatch = state.shell->bridge_dispatcher()) {
    dispatch(*state.view, command, body, page_may_call, std::move(responder));
  } else {
    responder.answer(Answer::error("Command " + command + " not allowed by ACL"));
  }
  return TRUE;
}

WebKitWebView* build_remote_view(const ShellEnvironment& environment, RemoteViewState& state) {
  state.cache_hold.emplace(environment.context);
  state.content = adopt_ref(webkit_user_content_manager_new());
  WebKitUserContentManager* content = state.content.get();
  WebKitUserScript* page_script = webkit_user_script_new(
      state.spec.document_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, page_script);
  webkit_user_script_unref(page_script);
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      kBridgeRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_script_unref(relay);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content, kBridgeHandler, kBridgeWorld)) {
    return nullptr;
  }
  g_signal_connect(content, "script-message-with-reply-received::ardevoBridge",
                   G_CALLBACK(on_bridge_message), &state);

  auto settings = adopt_ref(webkit_settings_new());
  g_object_set(settings.get(), "enable-javascript", TRUE, "media-playback-requires-user-gesture",
               FALSE, "javascript-can-open-windows-automatically", FALSE,
               "enable-developer-extras", FALSE, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", environment.context, "user-content-manager", content,
      "settings", settings.get(), "is-controlled-by-automation",
      environment.automation ? TRUE : FALSE, nullptr));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_remote_policy), &state);
  g_signal_connect(view, "create", G_CALLBACK(on_remote_create), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_remote_load_failed), &state);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_remote_load_changed), &state);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_remote_uri_changed), &state);
  return view;
}

// The container's children get the boxes of the layout on every allocation:
// a resize and a scale change both allocate again.
void on_split_allocate(GtkWidget* container, GdkRectangle* allocation, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  if (!record->layout || record->views.size() < 2) return;
  const auto [remote_box, local_box] =
      record->layout(static_cast<double>(allocation->width), static_cast<double>(allocation->height));
  auto place = [&](ViewRecord& view, const ViewBox& box) {
    GtkAllocation child{allocation->x + static_cast<int>(std::lround(box.x)),
                        allocation->y + static_cast<int>(std::lround(box.y)),
                        static_cast<int>(std::lround(box.width)),
                        static_cast<int>(std::lround(box.height))};
    GtkWidget* widget = GTK_WIDGET(view.view);
    gtk_widget_set_child_visible(widget, child.width > 0 && child.height > 0);
    if (child.width <= 0) child.width = 1;
    if (child.height <= 0) child.height = 1;
    gtk_widget_size_allocate(widget, &child);
  };
  place(*record->views[0], remote_box);
  place(*record->views[1], local_box);
  (void)container;
}

}  // namespace

std::expected<void, std::string> GtkShell::create_split_window(const SplitWindowSpec& spec) {
  if (spec.window.label.empty()) return std::unexpected(std::string("a window needs a label"));
  if (window_exists(spec.window.label)) {
    return std::unexpected("a window labelled " + spec.window.label + " already exists");
  }
  WindowSpec window_spec = spec.window;
  window_spec.webview_label = spec.local_label;
  auto record = build_window(environment_, window_spec, app_view_to_share());
  GtkWidget* widget = GTK_WIDGET(record->window);
  auto local = std::move(record->views.front());
  record->views.clear();
  GtkWidget* local_widget = GTK_WIDGET(local->view);
  g_object_ref(local_widget);
  gtk_container_remove(GTK_CONTAINER(record->window), local_widget);

  record->remote.reset(new RemoteViewState());
  RemoteViewState& state = *record->remote;
  state.shell = this;
  state.spec = spec.remote;
  state.page = spec.remote.url;
  auto remote = std::make_unique<ViewRecord>();
  remote->label = spec.remote.label;
  remote->window_label = spec.window.label;
  remote->remote = true;
  state.view = remote.get();
  remote->view = build_remote_view(environment_, state);
  if (!remote->view) {
    // Never left half-built: the next open builds the whole window again.
    g_object_unref(local_widget);
    gtk_widget_destroy(widget);
    return std::unexpected(std::string("cannot build the web view ") + spec.remote.label);
  }

  GtkWidget* container = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(container), GTK_WIDGET(remote->view));
  gtk_container_add(GTK_CONTAINER(container), local_widget);
  g_object_unref(local_widget);
  gtk_container_add(GTK_CONTAINER(record->window), container);
  record->layout = spec.layout;
  g_signal_connect_after(container, "size-allocate", G_CALLBACK(on_split_allocate), record.get());

  record->views.push_back(std::move(remote));
  record->views.push_back(std::move(local));
  watch_window(*record);
  for (const auto& view : record->views) watch_view(*record, *view);
  webkit_web_view_load_uri(record->views[0]->view, spec.remote.url.c_str());
  webkit_web_view_load_uri(record->views[1]->view, page_address(spec.local_page).c_str());
  windows_.push_back(std::move(record));
  gtk_widget_show_all(widget);
  return {};
}

bool GtkShell::webview_exists(std::string_view label) const {
  for (const auto& window : windows_) {
    for (const auto& view : window->views) {
      if (view->label == label) return true;
    }
  }
  return false;
}

std::expected<void, std::string> GtkShell::navigate_webview(std::string_view label,
                                                            std::string_view url) {
  ViewRecord* view = find_view(label);
  if (!view) return std::unexpected("web view not found: " + std::string(label));
  webkit_web_view_load_uri(view->view, std::string(url).c_str());
  return {};
}

std::expected<void, std::string> GtkShell::evaluate_in_webview(std::string_view label,
                                                               std::string_view script) {
  ViewRecord* view = find_view(label);
  if (!view) return std::unexpected("web view not found: " + std::string(label));
  webkit_web_view_evaluate_javascript(view->view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return {};
}

}  // namespace ardevo::gtk
