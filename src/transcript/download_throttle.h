// At most one download progress event per 250 ms; the first one at once.
#pragma once

#include <chrono>
#include <optional>

namespace ardevo {

class DownloadThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  // True when an event is due at `now`, which then counts as the last one.
  bool due(Clock::time_point now = Clock::now()) {
    if (last_ && now - *last_ < std::chrono::milliseconds(250)) return false;
    last_ = now;
    return true;
  }

 private:
  std::optional<Clock::time_point> last_;
};

}  // namespace ardevo
