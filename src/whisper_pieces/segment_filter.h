// Turns the segments recognised in one piece into transcript lines: drops
// segments with too little speech for their words, re-times the kept ones to
// their voiced frames and splits them into sentences.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "whisper_pieces/frame_energy.h"
#include "whisper_pieces/transcript_segment.h"

namespace ardevo {

// A segment as the recogniser gives it: trimmed text, times in centiseconds
// from the start of the piece.
struct RawSegment {
  std::string text;
  std::int64_t t0 = 0;
  std::int64_t t1 = 0;
  bool operator==(const RawSegment&) const = default;
};

struct PieceSpan {
  std::uint64_t start = 0;  // first sample
  std::uint64_t end = 0;    // exclusive
  std::uint64_t total = 0;  // samples in the whole audio
};

struct PieceOutcome {
  double latest_end = 0.0;        // seconds from the piece start
  std::optional<double> restart;  // where the next piece starts, seconds from the piece start
};

// Appends the piece's lines to `lines`.
PieceOutcome filter_piece_segments(const PieceSpan& piece, std::span<const RawSegment> segments,
                                   const FrameAnalysis& frames,
                                   std::vector<TranscriptSegment>& lines);

// Sentences of a text, ends after ".", "!" or "?" followed by a space and an
// upper-case letter, a digit or a quote, not after a known abbreviation;
// a one-word sentence joins its neighbour.
std::vector<std::string> split_into_sentences(std::string_view text);

// One line per sentence over [start, end], the inner boundaries placed by the
// text's proportions and moved to the quietest frame nearby.
std::vector<TranscriptSegment> time_sentences(const std::vector<std::string>& sentences,
                                              double start, double end,
                                              std::span<const float> frame_rms);

}  // namespace ardevo
