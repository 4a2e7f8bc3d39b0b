// An unbounded first-in-first-out channel between threads with many senders
// and one receiver. Sending never waits: a slow receiver makes the channel
// grow instead of slowing the senders. It closes for the receiver once every
// sender is gone and the items are taken; sends to a channel whose receiver
// is gone are dropped.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ardevo::live {

namespace detail {

template <class T>
struct ChannelState {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<T> items;
  std::size_t senders = 0;
  bool receiver_alive = true;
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
    {
      std::scoped_lock guard(state_->lock);
      if (!state_->receiver_alive) return false;
      state_->items.push_back(std::move(item));
    }
    state_->changed.notify_one();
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
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

}  // namespace ardevo::live
