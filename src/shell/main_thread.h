// Window work asked for from a task: run on the main thread, waited for.
#pragma once

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "shell/shell.h"

namespace ardevo {

using WindowWork = std::function<std::expected<void, std::string>()>;

// Runs window work on the main thread and waits for its result. A shell that
// drops the work without running it answers a failure instead of a hang.
inline std::expected<void, std::string> run_on_main_and_wait(Shell& shell, WindowWork work) {
  auto task = std::make_shared<std::packaged_task<std::expected<void, std::string>()>>(
      std::move(work));
  auto result = task->get_future();
  shell.run_on_main([task] { (*task)(); });
  try {
    return result.get();
  } catch (const std::future_error&) {
    return std::unexpected(std::string("the shell stopped before the window was built"));
  }
}

}  // namespace ardevo
