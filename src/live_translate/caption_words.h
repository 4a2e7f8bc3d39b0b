// YouTube captions to live segments: each post shows the caption as it is
// now, so only the words not sent before become new text; speaker changes,
// a new video or epoch and 1.2 s of quiet close the line being built.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live_translate/caption_payload.h"
#include "live_translate/live_segments.h"

namespace ardevo::live {

inline constexpr std::chrono::milliseconds CAPTION_QUIET_FLUSH{1'200};
inline constexpr std::string_view SPEAKER_CHANGE_WORD = ">>";

// Leading and trailing characters that are not letters or digits removed,
// then lower-cased with full case mapping.
std::string normalize_caption_word(std::string_view word);

// How many of `words` the previous post already sent; both lists hold
// normalised words.
std::size_t count_words_already_sent(const std::vector<std::string>& previous, const std::vector<std::string>& words);

struct CaptionUpdate {
  bool has_text = false;  // the effective text was not blank
  std::vector<LiveSegment> segments;
  std::vector<TranslateJob> jobs;
};

// The caption state of one bridge, kept across posts.
class CaptionTracker {
 public:
  using Clock = std::chrono::steady_clock;

  CaptionUpdate on_post(const CaptionPayload& payload, Clock::time_point now);
  // The quiet flush: pending text becomes a final line once no words came
  // for 1.2 s.
  void on_tick(Clock::time_point now, std::vector<LiveSegment>& segments, std::vector<TranslateJob>& jobs);
  // Cuts all pending text into a final line.
  void flush(std::vector<LiveSegment>& segments, std::vector<TranslateJob>& jobs);

 private:
  SegmentAccumulator accumulator_{ORIGIN_YOUTUBE};
  std::vector<std::string> previous_;  // normalised words of the last post with words
  std::string last_video_;
  std::int64_t last_epoch_ = -1;
  std::optional<Clock::time_point> last_words_;
};

}  // namespace ardevo::live
