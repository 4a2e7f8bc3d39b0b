// Blocking work must never wait behind other blocking work: a job that waits
// for a later one would otherwise hang (a live session's caption bridge once
// waited forever behind its translation worker).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "core/task_runtime.h"

namespace ardevo {
namespace {

using namespace std::chrono_literals;

TEST(TaskRuntime, blocking_work_posted_together_runs_side_by_side_after_a_thread_went_idle) {
  TaskRuntime runtime(1);
  // Leave one pool thread idle.
  std::promise<void> warmed;
  runtime.spawn_blocking([&] { warmed.set_value(); });
  warmed.get_future().wait();
  std::this_thread::sleep_for(50ms);

  auto second_ran = std::make_shared<std::promise<void>>();
  auto first_done = std::make_shared<std::promise<bool>>();
  auto first_result = first_done->get_future();
  auto second_signal = second_ran->get_future().share();
  // The first job waits for the second; both are posted at once, while only
  // one thread is idle.
  runtime.spawn_blocking([second_signal, first_done] {
    first_done->set_value(second_signal.wait_for(5s) == std::future_status::ready);
  });
  runtime.spawn_blocking([second_ran] { second_ran->set_value(); });
  EXPECT_TRUE(first_result.get()) << "the second job waited behind the first";
}

}  // namespace
}  // namespace ardevo
