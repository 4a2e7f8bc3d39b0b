// Recognised text cut into numbered lines: the segment accumulator, the
// segment event the live windows show, and the translation jobs that go to
// the translation worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "live_translate/channel.h"

namespace ardevo {
class Shell;
}

namespace ardevo::live {

inline constexpr const char* LIVE_SEGMENT_EVENT = "live-translate://segment";
inline constexpr const char* ORIGIN_AUDIO = "audio";
inline constexpr const char* ORIGIN_YOUTUBE = "youtube";

// One line as the live windows receive it. A null field says nothing about
// that field. `translation_failed` marks a final translation that could not
// be made (its translation is then ""), so a page can tell it from a line
// that translates to nothing.
struct LiveSegment {
  std::uint64_t id = 0;
  std::optional<std::string> origin;
  std::optional<std::string> source;
  std::optional<std::string> translation;
  bool is_final = false;
  bool translation_failed = false;
  bool operator==(const LiveSegment&) const = default;
};

// {"id", "origin", "source", "translation", "isFinal"} in this order, then
// "translationFailed": true only on a failed final translation.
nlohmann::ordered_json live_segment_json(const LiveSegment& segment);

enum class JobKind { final_line, interim };

struct TranslateJob {
  JobKind kind = JobKind::interim;
  std::uint64_t id = 0;
  std::string text;  // trimmed
  bool operator==(const TranslateJob&) const = default;
};

using SegmentSender = ChannelSender<TranslateJob>;
using SegmentReceiver = ChannelReceiver<TranslateJob>;

// Recognised text of one source ("audio" or "youtube") not yet published as
// final lines. `cut` is the byte offset where the open text begins.
struct SegmentAccumulator {
  explicit SegmentAccumulator(std::string origin_) : origin(std::move(origin_)) {}
  std::optional<std::uint64_t> current_id;
  std::string text;
  std::string origin;
  std::size_t cut = 0;

  // Forgets the text; the owner calls it after a flush.
  void empty() {
    text.clear();
    cut = 0;
  }
};

// The maximal runs of characters outside Unicode White_Space.
std::vector<std::string> split_white_space_words(std::string_view text);

// A new id from the process-wide counter, which starts at the wall-clock
// milliseconds since 1970 times 1000 and counts up by one.
std::uint64_t next_segment_id();

// Appends the text, cuts finished lines (sentence end, late comma, word
// limit) and republishes the open rest as the interim. Records are added to
// `segments` in the order of the returned jobs.
std::vector<TranslateJob> accumulate_recognized_text(SegmentAccumulator& accumulator,
                                                     std::string_view text,
                                                     std::vector<LiveSegment>& segments);

// Cuts the open text up to `end` into at most one final line; a blank piece
// only moves the cut position.
void take_segment_text(SegmentAccumulator& accumulator, std::size_t end,
                       std::vector<TranslateJob>& jobs, std::vector<LiveSegment>& segments);

// Cuts all the open text into a final line and empties the accumulator.
void flush_segment_text(SegmentAccumulator& accumulator, std::vector<TranslateJob>& jobs,
                        std::vector<LiveSegment>& segments);

// Emits every record, then queues every job. Never fails.
void publish_segment(Shell& shell, std::vector<LiveSegment> segments,
                     std::vector<TranslateJob> jobs, SegmentSender& sender);

void emit_live_segment(Shell& shell, const LiveSegment& segment);

// Emits to every window; a refusal (a window closing) is dropped.
void emit_ignoring_failure(Shell& shell, std::string_view event, const nlohmann::ordered_json& payload);

}  // namespace ardevo::live
