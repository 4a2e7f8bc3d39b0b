/*
 * Judges and re-times the segments recognised in one piece against the audio's per-frame voicing
 * and energy. filter_piece_segments measures each segment (words, seconds, samples, frames, voiced
 * seconds), drops thin ones, stops the piece at the first overlong one through
 * restart_after_long_segment, and passes the rest to append_kept. append_kept shrinks each segment
 * to its voiced frames and, for text with several sentences, uses split_into_sentences and
 * time_sentences to give one line per sentence. Segment times are centiseconds from the piece
 * start, line times are seconds from the audio start, and frames count as tenths of a second
 * throughout.
 */
#include "whisper_pieces/segment_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/utf8_text.h"

namespace ardevo {

namespace {

// Lower-case and without the final dot, because ends_with_abbreviation strips trailing stops and
// lower-cases the last word before comparing, so "Dr." and "E.g." both match.
constexpr std::array<std::string_view, 15> SENTENCE_ABBREVIATIONS = {
    "mr", "ms", "dr", "st", "jr", "sr", "vs", "no", "mrs", "etc", "e.g", "i.e", "a.m", "p.m", "u.s"};

constexpr double SECOND = static_cast<double>(SAMPLES_PER_SECOND);
constexpr std::int64_t MARGIN_SAMPLES = 2'400;  // 150 ms

bool is_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::u32string to_code_points(std::string_view text) {
  std::u32string out;
  while (!text.empty()) {
    const DecodedChar decoded = decode_utf8_char(text);
    out.push_back(decoded.code_point);
    text.remove_prefix(decoded.length);
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

// Returns a view into the caller's storage, so the result must be copied before that storage
// changes, as split_into_sentences does before clearing its buffer.
std::u32string_view trim(std::u32string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Runs of whitespace of any length separate words, and leading or trailing whitespace adds none: "
// a  b " gives "a" and "b".
std::vector<std::u32string_view> words_of(std::u32string_view text) {
  std::vector<std::u32string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && is_space(text[pos])) ++pos;
    const std::size_t begin = pos;
    while (pos < text.size() && !is_space(text[pos])) ++pos;
    if (pos > begin) words.push_back(text.substr(begin, pos - begin));
  }
  return words;
}

std::size_t word_count(std::string_view text) { return words_of(to_code_points(text)).size(); }

// A lower-case word after "." is not in this set, so the sentence goes on; any Unicode upper-case
// letter, an ASCII digit or an opening quote may start a new one.
bool may_follow_sentence_end(char32_t c) {
  return u_isUUppercase(static_cast<UChar32>(c)) || (c >= U'0' && c <= U'9') || c == U'"' ||
         c == U'\'' || c == U'\u201C';
}

// ICU's root locale keeps the result independent of the process locale.
std::string lower_case(std::u32string_view word) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(to_utf8(word));
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Trailing stops go first, so "e.g." becomes "e.g" and "Dr.!" becomes "Dr"; a buffer with no words
// gives an empty last word, which matches no entry.
bool ends_with_abbreviation(std::u32string_view buffer) {
  while (!buffer.empty() && (buffer.back() == U'.' || buffer.back() == U'!' || buffer.back() == U'?')) {
    buffer.remove_suffix(1);
  }
  const auto words = words_of(buffer);
  const std::string last = words.empty() ? std::string() : lower_case(words.back());
  return std::find(SENTENCE_ABBREVIATIONS.begin(), SENTENCE_ABBREVIATIONS.end(), last) !=
         SENTENCE_ABBREVIATIONS.end();
}

// Converts a position in tenths of a second into a frame index: zero, negative and NaN inputs give
// 0 (the negated comparison also catches NaN), and very large inputs saturate to the largest
// index.
std::size_t frame_index(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(value);
}

// Sample positions may fall before the audio's start in the arithmetic below.
double to_seconds(std::int64_t sample) { return static_cast<double>(sample) / SECOND; }

// w is the word count floored at 1, so per-word limits never fall to zero; t0s, t1s and dur are
// seconds from the piece start, s0 and s1 absolute samples, and [f0, fend) the covering frames.
struct SegmentMeasure {
  std::size_t words = 0;
  double w = 1.0;
  double t0s = 0.0;
  double t1s = 0.0;
  double dur = 0.0;
  std::uint64_t s0 = 0;
  std::uint64_t s1 = 0;
  std::size_t f0 = 0;
  std::size_t fend = 0;
  double voiced = 0.0;
};

SegmentMeasure measure(const PieceSpan& piece, const RawSegment& segment,
                       const FrameAnalysis& frames) {
  SegmentMeasure m;
  m.words = word_count(segment.text);
  m.w = static_cast<double>(std::max<std::size_t>(1, m.words));
  // Example: t0 = 150 and t1 = 420 give t0s = 1.5, t1s = 4.2 and dur = 2.7 s.
  m.t0s = static_cast<double>(segment.t0) / 100.0;
  m.t1s = static_cast<double>(segment.t1) / 100.0;
  m.dur = m.t1s - m.t0s;
  // Saturates instead of wrapping, so a huge segment time cannot land before the piece start.
  const auto add = [](std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                               : a + b;
  };
  m.s0 = add(piece.start, seconds_to_samples(m.t0s));
  // s1 is clipped to the audio length but s0 is not, so f0 may exceed fend; the voiced count below
  // guards that.
  m.s1 = std::min(piece.total, add(piece.start, seconds_to_samples(m.t1s)));
  m.f0 = m.s0 / FRAME_SAMPLES;
  // Rounds s1 up, so a frame only partly covered still counts, capped at the number of analysed
  // frames.
  m.fend = std::min<std::uint64_t>(frames.frame_rms.size(),
                                   m.s1 / FRAME_SAMPLES + (m.s1 % FRAME_SAMPLES != 0 ? 1 : 0));
  // Each voiced frame adds a tenth of a second; an empty or inverted range counts as no speech.
  m.voiced = m.fend > m.f0 ? 0.1 * static_cast<double>(count_voiced_frames(frames, m.f0, m.fend))
                           : 0.0;
  return m;
}

// Drops empty text, one word or none under 0.3 s, more than one word per 0.12 s, and less voicing
// than 0.1 s per word capped at 0.3 s. Example: 5 words need 0.6 s and three voiced frames; 1 word
// needs 0.3 s and one voiced frame.
bool dropped(const RawSegment& segment, const SegmentMeasure& m) {
  if (segment.text.empty()) return true;
  if (m.words < 2 && m.dur < 0.3) return true;
  if (0.12 * m.w > m.dur) return true;
  return m.voiced < std::min(0.1 * m.w, 0.3);
}

struct SpeechRun {
  std::size_t first = 0;  // first voiced frame
  std::size_t end = 0;    // after the last voiced frame
};

// The first run of speech: a voiced frame followed by at least two more
// frames up to its last voiced frame, ended by three unvoiced frames.
std::optional<SpeechRun> find_speech_onset(const FrameAnalysis& frames, std::size_t from,
                                           std::size_t end) {
  std::size_t frame = from;
  // Each pass skips one unvoiced frame or scans a run from its first voiced frame up to the third
  // unvoiced frame in a row or to end; the next pass resumes where the scan stopped.
  while (frame < end) {
    if (!frames.voiced(frame)) {
      ++frame;
      continue;
    }
    const std::size_t first = frame;
    std::size_t last_voiced = first;
    int unvoiced = 0;
    for (; frame < end; ++frame) {
      if (frames.voiced(frame)) {
        last_voiced = frame;
        unvoiced = 0;
      } else if (++unvoiced == 3) {
        break;
      }
    }
    // Needs at least three frames from first to last voiced frame inclusive: voiced frames 10, 11
    // and 13 qualify, while 10 and 11 alone are passed over.
    if (last_voiced + 1 - first > 2) return SpeechRun{first, last_voiced + 1};
  }
  return std::nullopt;
}

// The long-segment rule: a segment much longer than its words. Answers the
// restart point and appends the one line it may yield.
double restart_after_long_segment(const PieceSpan& piece, const RawSegment& segment,
                                  const SegmentMeasure& m, const FrameAnalysis& frames,
                                  std::vector<TranscriptSegment>& lines) {
  // Without a speech run the segment yields no line and the next piece starts at the segment's
  // end.
  const auto run = find_speech_onset(frames, m.f0, m.fend);
  if (!run) return m.t1s;
  const auto onset = static_cast<std::int64_t>(run->first * FRAME_SAMPLES);
  const auto s = static_cast<std::int64_t>(piece.start);
  const double piece_start = to_seconds(s);
  // Speech within 0.5 s of the segment start gives one line from the onset to the run's end,
  // capped at 1.5 times the expected 0.6 s per word plus 1 s after the segment start; the next
  // piece starts where the line ends. Example: 3 words at t0s = 2.0 cap the line at 6.2 s after
  // the piece start.
  if (to_seconds(onset - static_cast<std::int64_t>(m.s0)) < 0.5) {
    const double run_end = static_cast<double>(
                               std::min<std::uint64_t>(m.s1, run->end * FRAME_SAMPLES)) /
                           SECOND;
    const double end = std::min(run_end, piece_start + m.t0s + 1.5 * (0.6 * m.w + 1.0));
    lines.push_back({to_seconds(onset), end, segment.text});
    return end - piece_start;
  }
  // Otherwise no line is kept, and the next piece starts one margin before the onset (never before
  // sample 0), so that speech is recognised afresh.
  return to_seconds(std::max<std::int64_t>(0, onset - MARGIN_SAMPLES) - s);
}

void append_kept(const PieceSpan& piece, const RawSegment& segment, const SegmentMeasure& m,
                 const FrameAnalysis& frames, std::vector<TranscriptSegment>& lines) {
  double start = to_seconds(static_cast<std::int64_t>(piece.start)) + m.t0s;
  double end = to_seconds(static_cast<std::int64_t>(piece.start)) + m.t1s;
  std::optional<std::size_t> first_voiced;
  std::size_t last_voiced = 0;
  for (std::size_t frame = m.f0; frame < m.fend; ++frame) {
    if (!frames.voiced(frame)) continue;
    if (!first_voiced) first_voiced = frame;
    last_voiced = frame;
  }
  if (first_voiced) {
    const auto s0 = static_cast<std::int64_t>(m.s0);
    const auto s1 = static_cast<std::int64_t>(m.s1);
    // Start at the first voiced frame minus the margin, not before the segment start or sample 0;
    // end after the last voiced frame plus the margin, not past the segment end and never before
    // the start.
    const std::int64_t start_sample = std::max(
        {s0, static_cast<std::int64_t>(*first_voiced * FRAME_SAMPLES) - MARGIN_SAMPLES, std::int64_t{0}});
    const std::int64_t end_sample = std::max(
        start_sample,
        std::min(s1, static_cast<std::int64_t>((last_voiced + 1) * FRAME_SAMPLES) + MARGIN_SAMPLES));
    start = to_seconds(start_sample);
    end = to_seconds(end_sample);
  }

  const auto sentences = split_into_sentences(segment.text);
  const double span = std::max(end - start, 0.0);
  // One line for the whole text when it has one sentence, when the span is not finite, or when
  // sentences would get under 0.2 s each (three sentences need more than 0.6 s).
  if (sentences.size() < 2 || !std::isfinite(span) ||
      0.2 * static_cast<double>(sentences.size()) > span) {
    lines.push_back({start, end, segment.text});
    return;
  }
  for (auto& line : time_sentences(sentences, start, end, frames.frame_rms)) {
    lines.push_back(std::move(line));
  }
}

}  // namespace

// Dropped segments still push latest_end forward, so next_piece_start counts them like kept ones.
PieceOutcome filter_piece_segments(const PieceSpan& piece, std::span<const RawSegment> segments,
                                   const FrameAnalysis& frames,
                                   std::vector<TranscriptSegment>& lines) {
  PieceOutcome outcome;
  for (const RawSegment& segment : segments) {
    const SegmentMeasure m = measure(piece, segment, frames);
    if (dropped(segment, m)) {
      outcome.latest_end = std::max(outcome.latest_end, m.t1s);
      continue;
    }
    // Overlong means over 6 s and over twice the expected duration: over 14 s for 10 words, over 6
    // s for 3. The return leaves the later segments of this piece unused and out of latest_end.
    if (m.dur > 6.0 && m.dur > 2.0 * (0.6 * m.w + 1.0)) {
      outcome.restart = restart_after_long_segment(piece, segment, m, frames, lines);
      return outcome;
    }
    outcome.latest_end = std::max(outcome.latest_end, m.t1s);
    append_kept(piece, segment, m, frames, lines);
  }
  return outcome;
}

std::vector<std::string> split_into_sentences(std::string_view text) {
  const std::u32string c = to_code_points(text);
  std::vector<std::u32string> sentences;
  std::u32string buffer;
  for (std::size_t i = 0; i < c.size(); ++i) {
    buffer.push_back(c[i]);
    // A stop counts only when two more code points follow, so punctuation at the very end is left
    // to the remainder below.
    const bool may_end = (c[i] == U'.' || c[i] == U'!' || c[i] == U'?') && i + 2 < c.size() &&
                         is_space(c[i + 1]) && may_follow_sentence_end(c[i + 2]);
    if (!may_end) continue;
    // Only "." consults the abbreviation list, so "Dr. Smith" goes on while "!" and "?" always
    // end.
    if (c[i] == U'.' && ends_with_abbreviation(buffer)) continue;
    sentences.emplace_back(trim(buffer));
    buffer.clear();
  }
  if (const auto rest = trim(buffer); !rest.empty()) sentences.emplace_back(rest);

  std::vector<std::string> joined;
  std::u32string pending;
  for (const auto& sentence : sentences) {
    std::u32string candidate = pending.empty() ? sentence : pending + U" " + sentence;
    if (words_of(candidate).size() >= 2) {
      joined.push_back(to_utf8(candidate));
      pending.clear();
    } else {
      pending = std::move(candidate);
    }
  }
  if (!pending.empty()) {
    // A single-word text still gives that word as its only sentence; empty or all-whitespace text
    // gives none.
    if (joined.empty()) {
      joined.push_back(to_utf8(pending));
    } else {
      joined.back() += " " + to_utf8(pending);
    }
  }
  return joined;
}

// Each sentence gets time in proportion to its code points; each inner boundary then moves to the
// quietest frame within 0.8 s of its target, at least 0.2 s after the previous boundary and before
// end. The last sentence always ends at end.
std::vector<TranscriptSegment> time_sentences(const std::vector<std::string>& sentences,
                                              double start, double end,
                                              std::span<const float> frame_rms) {
  const double span = std::max(end - start, 0.0);
  std::size_t total_chars = 0;
  std::vector<std::size_t> chars;
  for (const auto& sentence : sentences) {
    chars.push_back(to_code_points(sentence).size());
    total_chars += chars.back();
  }
  const double total = static_cast<double>(std::max<std::size_t>(1, total_chars));

  std::vector<TranscriptSegment> lines;
  double prev = start;
  double cum = 0.0;
  for (std::size_t j = 0; j < sentences.size(); ++j) {
    cum += static_cast<double>(chars[j]);
    if (j + 1 == sentences.size()) {
      lines.push_back({prev, end, sentences[j]});
      break;
    }
    // Example: sentences of 30 and 10 code points over [10, 14] give target 13.0 and a window of
    // 12.2 to 13.8 s, frames 122 up to about 138; a quietest frame 128 puts the boundary at its
    // middle, 12.85.
    const double target = cum * span / total + start;
    const double lo_s = std::max(target - 0.8, prev + 0.2);
    const double hi_s = std::min(target + 0.8, end - 0.2);
    const std::size_t first = frame_index(std::floor(lo_s * 10.0));
    const std::size_t last = std::min(frame_rms.size(), frame_index(std::ceil(hi_s * 10.0)));
    double candidate = target;
    // Strict comparison keeps the earliest of equally quiet frames; an empty window leaves the
    // proportional target.
    float quietest = std::numeric_limits<float>::max();
    for (std::size_t frame = first; frame < last; ++frame) {
      if (frame_rms[frame] < quietest) {
        quietest = frame_rms[frame];
        candidate = static_cast<double>(frame) / 10.0 + 0.05;
      }
    }
    // The final clamp keeps boundaries 0.1 s from the previous one and from end; lo capped at end
    // and hi raised to lo keep them ordered when the span is too short for both.
    const double lo = std::min(prev + 0.1, end);
    const double hi = std::max(end - 0.1, lo);
    const double boundary = std::min(hi, std::max(lo, candidate));
    lines.push_back({prev, boundary, sentences[j]});
    prev = boundary;
  }
  return lines;
}

}  // namespace ardevo
