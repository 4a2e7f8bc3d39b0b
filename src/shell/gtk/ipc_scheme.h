// ipc://localhost/<command>: every page call. The access check runs first on
// every call, with the calling window's and web view's labels and the page's
// origin; then the shell answers its own facility keys and hands every other
// call to the command table.
#pragma once

#include <webkit2/webkit2.h>

#include "config/access.h"
#include "shell/app_host.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/scheme_response.h"

namespace ardevo::gtk {

// The scheme answer for one answer of a call.
SchemeAnswer scheme_answer_for(Answer&& answer, int error_status = 400);

class IpcScheme {
 public:
  IpcScheme(GtkShell& shell, const AccessTable& access) : shell_(shell), access_(access) {}

  void register_on(WebKitWebContext* context);
  void set_call_handler(AppHost::CallHandler handler) { call_handler_ = std::move(handler); }
  // A call from a remote view's page bridge: the same access check, with the
  // view's current page as the origin; refused outright when the page may not
  // call.
  void dispatch_bridge_call(ViewRecord& caller, const std::string& command, std::string body,
                            bool page_may_call, Responder responder);
  // Told the text of every call refused by the access check.
  void set_refusal_observer(std::function<void(const std::string&)> observer) {
    refusal_observer_ = std::move(observer);
  }

 private:
  void handle(WebKitURISchemeRequest* request);

  GtkShell& shell_;
  const AccessTable& access_;
  AppHost::CallHandler call_handler_;
  std::function<void(const std::string&)> refusal_observer_;
};

}  // namespace ardevo::gtk
