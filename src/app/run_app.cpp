#include "app/run_app.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "app/start_up.h"
#include "core/shared_states.h"
#include "core/task_runtime.h"
#include "live_translate/live_translate.h"

namespace ardevo {
namespace {

constexpr std::size_t CONFIG_STACK_BYTES = 8 * 1024 * 1024;

[[noreturn]] void fail_start(const std::string& report) {
  std::fputs(report.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::exit(101);
}

// Runs the builder, turning an exception into its report so that it ends the
// start like any other failure instead of escaping the thread.
std::expected<AppConfig, std::string> build_catching(const ConfigBuilder& build_config) {
  try {
    return build_config();
  } catch (const std::exception& error) {
    return std::unexpected(std::string("the configuration thread threw: ") + error.what());
  } catch (...) {
    return std::unexpected(std::string("the configuration thread threw an unknown exception"));
  }
}

// Builds the configuration on a thread of its own with an 8 MiB stack and
// waits for it, as the configuration build may recurse deeply.
std::expected<AppConfig, std::string> build_config_on_own_thread(const ConfigBuilder& build_config) {
  struct Job {
    const ConfigBuilder* build;
    std::expected<AppConfig, std::string> result = std::unexpected(std::string());
  } job{&build_config};

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, CONFIG_STACK_BYTES);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* job = static_cast<Job*>(data);
        job->result = build_catching(*job->build);
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    fail_start(std::string("unable to create thread with 8MiB stack: ") + std::strerror(started));
  }
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace

void run_app(AppHost& host, CommandRegistry commands, ConfigBuilder build_config, StatesHook prepare_states) {
  // This frame never returns, so everything the hooks capture by reference
  // lives until the process ends; nothing is torn down after the loop.
  std::unique_ptr<SharedStates> states;
  std::unique_ptr<TaskRuntime> runtime;

  host.register_single_instance([&states](Shell& shell, const SecondStart& start) {
    on_second_instance(shell, *states, start);
  });
  states = std::make_unique<SharedStates>();
  if (prepare_states) prepare_states(*states);
  const std::vector<std::string>& args = host.args();
  host.register_setup_hook([&states, &args](Shell& shell) { setup_app(shell, *states, args); });
  host.register_call_handler([&](Shell& shell, PageCall&& call) {
    return dispatch_command(commands, *runtime, shell, *states, std::move(call));
  });

  auto config = build_config_on_own_thread(build_config);
  if (!config) {
    fail_start(config.error() + "\nthe generated configuration failed while it was being created");
  }
  runtime = std::make_unique<TaskRuntime>();
  if (auto built = host.build(*config); !built) {
    fail_start("error while building the application: " + built.error());
  }
  const int exit_code = host.run();
  // std::exit runs no destructor of this frame: the engine servers are
  // stopped here or they would outlive the program.
  stop_engines_at_exit(states->live_translate);
  std::exit(exit_code);
}

}  // namespace ardevo
