#include "core/task_runtime.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace ardevo {
namespace {

// Threads are made when work arrives and none is idle, and end after a while
// without work, so blocking work never waits behind other blocking work.
class BlockingPool {
 public:
  ~BlockingPool() {
    std::unique_lock guard(lock_);
    stopping_ = true;
    wake_.notify_all();
    all_ended_.wait(guard, [this] { return live_ == 0; });
  }

  void post(std::function<void()> work) {
    std::scoped_lock guard(lock_);
    queue_.push_back(std::move(work));
    // An idle thread that was woken for earlier work still counts as idle
    // until it runs: only as many items as idle threads can go to them.
    if (idle_ >= queue_.size()) {
      wake_.notify_one();
      return;
    }
    ++live_;
    std::thread([this] { run(); }).detach();
  }

 private:
  static constexpr auto IDLE_LIMIT = std::chrono::seconds(10);

  void run() {
    std::unique_lock guard(lock_);
    for (;;) {
      if (queue_.empty()) {
        ++idle_;
        const bool woke = wake_.wait_for(guard, IDLE_LIMIT,
                                         [this] { return !queue_.empty() || stopping_; });
        --idle_;
        if (!woke || queue_.empty()) break;  // idle too long, or stopping with nothing left
      }
      auto work = std::move(queue_.front());
      queue_.pop_front();
      guard.unlock();
      work();
      guard.lock();
    }
    --live_;
    all_ended_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable all_ended_;
  std::deque<std::function<void()>> queue_;
  std::size_t live_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

std::size_t worker_count(std::size_t requested) {
  if (requested > 0) return requested;
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

}  // namespace

struct TaskRuntime::Impl {
  explicit Impl(std::size_t workers) : tasks(workers) {}
  // Declared first so it is destroyed last: tasks may still hand work to it.
  BlockingPool blocking;
  boost::asio::thread_pool tasks;
};

TaskRuntime::TaskRuntime(std::size_t task_workers)
    : impl_(std::make_unique<Impl>(worker_count(task_workers))) {}

TaskRuntime::~TaskRuntime() { impl_->tasks.join(); }

void TaskRuntime::spawn(std::function<void()> task) {
  boost::asio::post(impl_->tasks, std::move(task));
}

void TaskRuntime::spawn_blocking(std::function<void()> work) {
  impl_->blocking.post(std::move(work));
}

}  // namespace ardevo
