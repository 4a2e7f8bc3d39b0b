// Progress reports of the provisioning: the process-wide callback slot and
// the download's rate limit.
#pragma once

#include <chrono>

#include "ffmpeg/ffmpeg.h"

namespace ardevo {

// Calls the installed callback, if any.
void report_ffmpeg_progress(const FfmpegProgress& progress);

// Download reports come at most once per interval. The first check always
// passes; a clock that went backwards counts as "not yet".
class ProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds INTERVAL{250};

  explicit ProgressThrottle(Clock::time_point start) : last_(start - std::chrono::seconds(1)) {}
  bool due(Clock::time_point now) {
    if (now < last_ || now - last_ < INTERVAL) return false;
    last_ = now;
    return true;
  }

 private:
  Clock::time_point last_;
};

}  // namespace ardevo
