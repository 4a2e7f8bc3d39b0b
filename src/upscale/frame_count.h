// Counting the frame images of a job folder for progress.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace ardevo {

// Entries whose extension is "jpg" in any letter case; 0 when the folder
// can't be listed.
std::uint64_t count_jpg_frames(const std::filesystem::path& folder);

// The count a progress poll shows. A folder of many frames costs a lot to
// list, so once it holds LISTING_LIMIT frames it is listed at most once per
// second and the last count stands in between.
class FrameCounter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::uint64_t LISTING_LIMIT = 1000;
  static constexpr std::chrono::seconds RELIST_INTERVAL{1};

  explicit FrameCounter(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::uint64_t count(Clock::time_point now = Clock::now());
  std::uint64_t listings() const { return listings_; }

 private:
  std::filesystem::path folder_;
  std::uint64_t last_ = 0;
  std::uint64_t listings_ = 0;
  Clock::time_point listed_at_{};
};

}  // namespace ardevo
