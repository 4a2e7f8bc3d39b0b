// A first-in-first-out channel between threads with many senders and one
// receiver. It holds at most `capacity` items: when full, the oldest item
// gives way to the new one (live audio and captions are only worth their
// newest part), and the drops are counted and logged. It closes for the
// receiver once every sender is gone and the items are taken; sends to a
// channel whose receiver is gone are dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace ardevo::live {

namespace detail {

template <class T>
struct ChannelState {
  ChannelState(std::size_t capacity_, std::string name_)
      : capacity(capacity_ == 0 ? 1 : capacity_), name(std::move(name_)) {}

  std::mutex lock;
  std::condition_variable changed;
  std::deque<T> items;
  const std::size_t capacity;
  const std::string name;
  std::size_t senders = 0;
  bool receiver_alive = true;
  std::uint64_t dropped = 0;
  std::uint64_t dropped_logged = 0;
  std::chrono::steady_clock::time_point last_log{};
};

}  // namespace detail

template <class T>
class ChannelSender {
 public:
  ChannelSender() = default;
  explicit ChannelSender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {
    if (state_) {
      std::scoped_lock guard(state_->lock);
      ++state_->senders;
    }
  }
  ChannelSender(const ChannelSender& other) : ChannelSender(other.state_) {}
  ChannelSender(ChannelSender&& other) noexcept : state_(std::move(other.state_)) {}
  ChannelSender& operator=(ChannelSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~ChannelSender() { reset(); }

  // Releases this sender; the last one gone closes the channel.
  void reset() {
    if (!state_) return;
    {
      std::scoped_lock guard(state_->lock);
      --state_->senders;
    }
    state_->changed.notify_all();
    state_.reset();
  }

  // Never waits. False when the receiver is gone (the item is dropped).
  bool send(T item) {
    if (!state_) return false;
    bool log = false;
    std::uint64_t dropped = 0;
    {
      std::scoped_lock guard(state_->lock);
      if (!state_->receiver_alive) return false;
      if (state_->items.size() >= state_->capacity) {
        state_->items.pop_front();
        ++state_->dropped;
        auto now = std::chrono::steady_clock::now();
        // At most one line a second, however fast the drops come.
        if (state_->dropped_logged == 0 || now - state_->last_log >= std::chrono::seconds(1)) {
          state_->last_log = now;
          state_->dropped_logged = state_->dropped;
          dropped = state_->dropped;
          log = true;
        }
      }
      state_->items.push_back(std::move(item));
    }
    state_->changed.notify_one();
    if (log) {
      std::cerr << "[live-translate] " << state_->name << " queue full, dropped " << dropped
                << " oldest so far\n";
    }
    return true;
  }

  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class ChannelReceiver {
 public:
  ChannelReceiver() = default;
  explicit ChannelReceiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  ChannelReceiver(ChannelReceiver&&) noexcept = default;
  ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
    release();
    state_ = std::move(other.state_);
    return *this;
  }
  ChannelReceiver(const ChannelReceiver&) = delete;
  ChannelReceiver& operator=(const ChannelReceiver&) = delete;
  ~ChannelReceiver() { release(); }

  // The oldest waiting item, without waiting.
  std::optional<T> try_take() {
    if (!state_) return std::nullopt;
    std::scoped_lock guard(state_->lock);
    if (state_->items.empty()) return std::nullopt;
    T item = std::move(state_->items.front());
    state_->items.pop_front();
    return item;
  }

  // Waits for the next item; nothing once the channel is closed and empty.
  std::optional<T> take() {
    if (!state_) return std::nullopt;
    std::unique_lock guard(state_->lock);
    state_->changed.wait(guard, [&] { return !state_->items.empty() || state_->senders == 0; });
    if (state_->items.empty()) return std::nullopt;
    T item = std::move(state_->items.front());
    state_->items.pop_front();
    return item;
  }

  // Items dropped so far because the channel was full.
  std::uint64_t dropped() const {
    if (!state_) return 0;
    std::scoped_lock guard(state_->lock);
    return state_->dropped;
  }

 private:
  void release() {
    if (!state_) return;
    std::scoped_lock guard(state_->lock);
    state_->receiver_alive = false;
    state_->items.clear();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel(std::size_t capacity, std::string name) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity, std::move(name));
  return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

}  // namespace ardevo::live
