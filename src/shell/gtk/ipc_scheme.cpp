/*
 * Serves the "ipc" URI scheme on a WebKit context. Each request is turned into a command,
 * lower-cased headers and a page origin, checked against the access table, and then routed either
 * to a shell facility or to the call handler. dispatch_bridge_call is a second entry for remote
 * views that applies the same check without an HTTP request. Answers come back through a Responder
 * that finishes the WebKit request on the default main context, and scheme_answer_for converts
 * each Answer into the scheme reply. register_on passes `this` with no destroy notify, so the
 * IpcScheme must outlive the context's use of the scheme.
 */
#include "shell/gtk/ipc_scheme.h"

#include <memory>

#include "core/command_table.h"
#include "shell/gtk/glib_handles.h"
#include "shell/gtk/ipc_request.h"
#include "shell/gtk/shell_facilities.h"

namespace ardevo::gtk {
namespace {

// Sent as Access-Control-Allow-Origin on every answer, refusals included.
constexpr std::string_view ALLOWED_ORIGIN = "app://localhost";

// Keeps headers in the order libsoup reports them; repeated names stay as separate pairs until
// lower_cased_headers folds them.
std::vector<std::pair<std::string, std::string>> request_headers(WebKitURISchemeRequest* request) {
  std::vector<std::pair<std::string, std::string>> headers;
  SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
  // A request without HTTP headers yields an empty list.
  if (!soup_headers) return headers;
  soup_message_headers_foreach(
      soup_headers,
      [](const char* name, const char* value, gpointer data) {
        static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(name, value);
      },
      &headers);
  return headers;
}

// Reads the whole body in 64 KiB chunks until end of stream (0) or an error (-1). Bytes read
// before an error are kept, and no GError is reported.
std::vector<std::uint8_t> request_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  auto stream = adopt_ref(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const gssize got = g_input_stream_read(stream.get(), chunk, sizeof(chunk), nullptr, nullptr);
    if (got <= 0) break;
    body.insert(body.end(), chunk, chunk + got);
  }
  return body;
}

// The returned view points into `headers`, so it is only valid while that map is neither moved nor
// changed.
std::optional<std::string_view> header_value(const CallHeaders& headers, std::string_view name) {
  const auto found = headers.find(std::string(name));
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

using SharedRequest = std::shared_ptr<WebKitURISchemeRequest>;

// A responder that finishes `request` on the main thread, whichever thread
// answers.
Responder responder_for(WebKitURISchemeRequest* request) {
  // Holds its own GObject reference, so the request stays alive until every copy of the responder
  // and every pending Finish is gone. The deleter drops that reference.
  SharedRequest shared(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)),
                       [](WebKitURISchemeRequest* r) { g_object_unref(r); });
  return Responder([shared](Answer&& answer) {
    struct Finish {
      SharedRequest request;
      SchemeAnswer answer;
    };
    // The reply is built on whichever thread answers. The Finish is heap-owned until the
    // main-context callback adopts it into a unique_ptr and frees it.
    auto* finish = new Finish{shared, scheme_answer_for(std::move(answer))};
    // A null context means the default main context. GLib runs the callback at once when the
    // current thread owns that context and queues it otherwise. Returning G_SOURCE_REMOVE makes it
    // run only once.
    g_main_context_invoke(
        nullptr,
        +[](gpointer data) -> gboolean {
          std::unique_ptr<Finish> done(static_cast<Finish*>(data));
          finish_scheme_request(done->request.get(), std::move(done->answer));
          return G_SOURCE_REMOVE;
        },
        finish);
  });
}

// Finishes the request synchronously, on the thread that is handling it.
void refuse(WebKitURISchemeRequest* request, int status, std::string message) {
  finish_scheme_request(request, scheme_answer_for(Answer::error(std::move(message)), status));
}

}  // namespace

// For an error, the text is encoded as a JSON string, with invalid UTF-8 replaced, and the status
// is error_status. For example, "boom" becomes the body "\"boom\"" with status 400. Byte answers
// are copied into the body.
SchemeAnswer scheme_answer_for(Answer&& answer, int error_status) {
  SchemeAnswer scheme;
  scheme.headers.emplace_back("Access-Control-Allow-Origin", ALLOWED_ORIGIN);
  switch (answer.kind) {
    case Answer::Kind::json:
      scheme.content_type = "application/json";
      scheme.body = std::move(answer.text);
      break;
    case Answer::Kind::bytes:
      scheme.content_type = "application/octet-stream";
      scheme.body.assign(answer.bytes.begin(), answer.bytes.end());
      break;
    case Answer::Kind::error:
      scheme.status = error_status;
      scheme.content_type = "application/json";
      scheme.body = nlohmann::json(answer.text).dump(-1, ' ', false,
                                                     nlohmann::json::error_handler_t::replace);
      break;
  }
  return scheme;
}

// WebKit calls the lambda for every ipc request of the context, with `this` as the data pointer.
void IpcScheme::register_on(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(
      context, "ipc",
      [](WebKitURISchemeRequest* request, gpointer data) {
        static_cast<IpcScheme*>(data)->handle(request);
      },
      this, nullptr);
}

void IpcScheme::handle(WebKitURISchemeRequest* request) {
  const auto command = command_from_ipc_uri(webkit_uri_scheme_request_get_uri(request));
  // A different host, a different scheme prefix or a bad escape is answered with 404 before any
  // header or body is read.
  if (!command) return refuse(request, 404, "invalid ipc address");

  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // When the request has no web view, or the shell does not know the view, the labels stay empty
  // and the call is refused below.
  ViewRecord* caller = view ? shell_.find_view(view) : nullptr;
  const std::string window_label = caller ? caller->window_label : std::string();
  const std::string webview_label = caller ? caller->label : std::string();

  CallHeaders headers = lower_cased_headers(request_headers(request));
  // A view with no URI yet is classified from an empty string.
  const char* page_uri = view ? webkit_web_view_get_uri(view) : nullptr;
  const PageOrigin origin =
      calling_page_origin(page_uri ? page_uri : "", header_value(headers, "origin"));

  // The access check comes first: CORS hides answers but does not stop a
  // call from arriving here.
  auto allowed = access_.check(*command, window_label, webview_label, origin);
  // Remote views reach the back end through their page bridge only.
  if (allowed && (!caller || caller->remote)) {
    // Uses the same text as an access-table refusal, so the page cannot tell the two apart.
    allowed = std::unexpected("Command " + *command + " not allowed by ACL");
  }
  if (!allowed) {
    // The observer receives the refusal text before the 403 goes out.
    if (refusal_observer_) refusal_observer_(allowed.error());
    return refuse(request, 403, allowed.error());
  }

  // Copied into a string now because `headers` is moved into the PageCall below, which would leave
  // a view into it dangling.
  const std::string content_type(header_value(headers, "content-type").value_or(""));
  // The body is read only after the call is allowed, so refused calls never read it.
  CallBody body = call_body_from(content_type, request_body(request));
  Responder responder = responder_for(request);

  // `*caller` is valid here: a missing caller was turned into a refusal above.
  if (is_shell_facility(*command)) {
    run_shell_facility(shell_, *caller, *command, body, std::move(responder));
    return;
  }
  // The responder is copied into the call and also kept here, so the fallback error below can
  // still answer the same request.
  PageCall call{*command, std::move(body), std::move(headers), {window_label, webview_label},
                responder};
  // A missing handler, or one that returns false, answers with the command-not-found text.
  if (!call_handler_ || !call_handler_(shell_, std::move(call))) {
    responder.answer(Answer::error(command_not_found_text(*command)));
  }
}

// The origin comes from the view's current URI alone, with no Origin header. Shell facility keys
// are always refused on this path, using the ACL wording, and the body is always treated as JSON
// with no headers.
void IpcScheme::dispatch_bridge_call(ViewRecord& caller, const std::string& command,
                                     std::string body, bool page_may_call, Responder responder) {
  const char* page_uri = webkit_web_view_get_uri(caller.view);
  const PageOrigin origin = calling_page_origin(page_uri ? page_uri : "", std::nullopt);
  auto allowed = access_.check(command, caller.window_label, caller.label, origin);
  if (allowed && !page_may_call) {
    allowed = std::unexpected("Command " + command + " not allowed by ACL");
  }
  if (!allowed || is_shell_facility(command)) {
    const std::string text =
        allowed ? "Command " + command + " not allowed by ACL" : allowed.error();
    if (refusal_observer_) refusal_observer_(text);
    responder.answer(Answer::error(text));
    return;
  }
  PageCall call{command, JsonBody{std::move(body)}, {}, {caller.window_label, caller.label},
                responder};
  if (!call_handler_ || !call_handler_(shell_, std::move(call))) {
    responder.answer(Answer::error(command_not_found_text(command)));
  }
}

}  // namespace ardevo::gtk
