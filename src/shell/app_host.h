// The desktop shell seen from run_app: the application builder, the
// single-instance facility, the build from the configuration and the event
// loop. The GTK implementation is made by make_app_host().
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "shell/page_call.h"
#include "shell/shell.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace ardevo {

struct SecondStart {
  std::vector<std::string> args;  // program path first, valid UTF-8
  std::string working_directory;
};

class AppHost {
 public:
  using SecondStartHandler = std::function<void(Shell&, const SecondStart&)>;
  using SetupHook = std::function<void(Shell&)>;
  // Answers false for a name the table does not hold, without answering.
  using CallHandler = std::function<bool(Shell&, PageCall&&)>;

  virtual ~AppHost() = default;

  virtual void register_single_instance(SecondStartHandler handler) = 0;
  virtual void register_setup_hook(SetupHook hook) = 0;
  virtual void register_call_handler(CallHandler handler) = 0;

  // Builds the application and creates the configured windows. In a second
  // start this hands the arguments to the running instance and ends the
  // process with exit code 0.
  virtual std::expected<void, std::string> build(const AppConfig& config) = 0;

  // Runs the setup hook, then the event loop. Answers the process exit code
  // when the last window has closed.
  virtual int run() = 0;

  // The program's own command-line arguments, program path first.
  virtual const std::vector<std::string>& args() const = 0;
};

// What a program hosting the application may add; the shipped program takes
// the defaults.
struct AppHostOptions {
  // Told the text of every page call the access check refuses.
  std::function<void(const std::string&)> on_refused_call;
  // The web views offer WebKit's fake microphone and camera in place of the
  // real devices.
  bool mock_capture_devices = false;
  // Given the web context of every view before any page loads.
  std::function<void(WebKitWebContext*)> prepare_web_context;
  // The asset server never answers a request for a file this names.
  std::function<bool(const std::filesystem::path&)> held_assets;
};

std::unique_ptr<AppHost> make_app_host(int argc, char** argv, AppHostOptions options = {});

}  // namespace ardevo
