// The asynchronous run time: a fixed pool of task workers and a separate,
// growable pool for blocking file and process work, so tasks never starve.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace ardevo {

class TaskRuntime {
 public:
  explicit TaskRuntime(std::size_t task_workers = 0);  // 0 = one per core
  ~TaskRuntime();  // waits for queued work
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> work);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ardevo
