// The GTK application host: single instance, the web context with its
// schemes, the asset server, the shell, the configured main window and the
// event loop.
#include <glib-unix.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "shell/app_host.h"
#include "shell/gtk/app_scheme.h"
#include "shell/gtk/asset_scope.h"
#include "shell/gtk/asset_server.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/ipc_scheme.h"
#include "shell/gtk/served_csp.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/web_context.h"
#include "shell/gtk/window_icon.h"

namespace ardevo {
namespace {

using namespace ardevo::gtk;

// Only the arguments after the program name are searched for this flag; with it, the web context
// is made for automation and the automation service is started.
constexpr std::string_view AUTOMATION_ARGUMENT = "--automation";

// A request to end the program (a session ending, kill, Ctrl+C) ends the
// event loop as the last window closing does, so the normal exit runs and
// stops the children it started, such as the local engine servers.
gboolean quit_on_signal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// Returns an empty string when the working directory cannot be read, rather than throwing; the
// single-instance claim receives it as it is.
std::string current_directory() {
  std::error_code error;
  const auto folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

// Copies the configured main window's fields into a window spec; focus is always asked for,
// whatever the configuration says.
WindowSpec main_window_spec(const MainWindowConfig& config) {
  WindowSpec spec;
  spec.label = config.label;
  spec.page = config.page;
  spec.title = config.title;
  spec.width = config.width;
  spec.height = config.height;
  spec.min_width = config.min_width;
  spec.min_height = config.min_height;
  spec.decorations = config.decorations;
  spec.transparent = config.transparent;
  spec.resizable = config.resizable;
  spec.focus = true;
  return spec;
}

class GtkAppHost final : public AppHost {
 public:
  GtkAppHost(int argc, char** argv, AppHostOptions options)
      : args_(argv, argv + argc), options_(std::move(options)) {
    // The search starts after the program name; with no arguments at all, min(1, 0) is 0 and the
    // range is empty, so automation stays off.
    automation_ = std::find(args_.begin() + std::min<std::size_t>(1, args_.size()), args_.end(),
                            AUTOMATION_ARGUMENT) != args_.end();
  }

  void register_single_instance(SecondStartHandler handler) override {
    second_start_ = std::move(handler);
  }
  void register_setup_hook(SetupHook hook) override { setup_ = std::move(hook); }
  void register_call_handler(CallHandler handler) override { call_handler_ = std::move(handler); }
  const std::vector<std::string>& args() const override { return args_; }

  // The order matters: the single-instance claim comes before GTK starts, so a start that hands
  // over exits without opening a display. The asset server runs before the shell and the app
  // scheme, which take its base URL and origin. The IPC scheme needs the shell. The main window is
  // made last, once both schemes are registered on the context that its first load uses.
  std::expected<void, std::string> build(const AppConfig& config) override {
    config_ = std::make_unique<AppConfig>(config);
    auto claim = claim_single_instance(config_->identifier, args_, current_directory());
    if (!claim) return std::unexpected(claim.error());
    // Another running instance took this start's arguments, so this process ends at once with
    // status 0 and builds nothing.
    if (std::holds_alternative<HandedOver>(*claim)) std::exit(0);
    listener_ = std::move(std::get<std::unique_ptr<InstanceListener>>(*claim));

    // GDK may use only X11, so gtk_init_check fails when no X display can be opened.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
      return std::unexpected(std::string("cannot open the X11 display"));
    }
    if (auto icon = set_default_window_icon(); !icon) {
      return std::unexpected("cannot load the window icon: " + icon.error());
    }
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 config_->main_window.dark_theme ? TRUE : FALSE, nullptr);
    auto server = AssetServer::start(scope_, {}, options_.held_assets);
    if (!server) return std::unexpected(server.error());
    server_ = std::move(*server);

    context_ = make_web_context(automation_);
    // The options hook sees the context before any shell, scheme or window uses it.
    if (options_.prepare_web_context) options_.prepare_web_context(context_.get());
    shell_ = std::make_unique<GtkShell>(
        ShellEnvironment{config_.get(), context_.get(), &scope_, server_->base_url(), automation_,
                         options_.mock_capture_devices});
    app_scheme_ = std::make_unique<AppScheme>(
        policy_with_asset_origin(config_->content_security_policy, server_->origin()));
    app_scheme_->register_on(context_.get());
    ipc_scheme_ = std::make_unique<IpcScheme>(*shell_, config_->access);
    ipc_scheme_->set_call_handler(call_handler_);
    if (options_.on_refused_call) ipc_scheme_->set_refusal_observer(options_.on_refused_call);
    ipc_scheme_->register_on(context_.get());
    // Bridge calls from remote views are forwarded to the IPC scheme, which applies the access
    // rules and the command table.
    shell_->set_bridge_dispatcher([scheme = ipc_scheme_.get()](ViewRecord& caller,
                                                               const std::string& command,
                                                               std::string body, bool page_may_call,
                                                               Responder responder) {
      scheme->dispatch_bridge_call(caller, command, std::move(body), page_may_call,
                                   std::move(responder));
    });
    if (automation_) serve_automation(context_.get(), *shell_);

    // Destroying the last window ends gtk_main, so run returns and the host's exit path runs.
    shell_->set_last_window_closed([] { gtk_main_quit(); });
    // A later start of the program is handed to the handler together with the shell; nothing
    // happens if no handler was registered.
    listener_->set_handler([this](SecondStart&& start) {
      if (second_start_) second_start_(*shell_, start);
    });
    // The configured window is part of the application: a start that cannot
    // make it fails like any other build.
    if (auto created = shell_->create_window(main_window_spec(config_->main_window)); !created) {
      return std::unexpected("cannot create the main window: " + created.error());
    }
    return {};
  }

  // Needs a successful build, since it dereferences shell_ and listener_. The setup hook runs
  // before the loop starts, with the main window already created.
  int run() override {
    if (setup_) setup_(*shell_);
    // These handlers run from the main loop, not in signal context, so calling gtk_main_quit in
    // them is allowed.
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal_number, quit_on_signal, nullptr);
    gtk_main();
    // Dropping the listener once the loop has ended stops accepting second starts before the host
    // returns.
    listener_.reset();
    return 0;
  }

 private:
  std::vector<std::string> args_;
  AppHostOptions options_;
  bool automation_ = false;
  SecondStartHandler second_start_;
  SetupHook setup_;
  CallHandler call_handler_;

  std::unique_ptr<AppConfig> config_;
  std::unique_ptr<InstanceListener> listener_;
  AssetScope scope_;
  std::unique_ptr<AssetServer> server_;
  GObjectPtr<WebKitWebContext> context_;
  std::unique_ptr<GtkShell> shell_;
  std::unique_ptr<AppScheme> app_scheme_;
  std::unique_ptr<IpcScheme> ipc_scheme_;
};

}  // namespace

std::unique_ptr<AppHost> make_app_host(int argc, char** argv, AppHostOptions options) {
  return std::make_unique<GtkAppHost>(argc, argv, std::move(options));
}

}  // namespace ardevo
