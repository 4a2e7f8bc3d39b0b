/*
 * Cuts a stream of recognised text into lines for the live windows and the translation worker.
 * accumulate_recognized_text appends each piece to the accumulator, asks find_cut for line ends
 * after `cut` until none is left, and has take_segment_text turn each piece into a final segment
 * and a final_line job. The open rest is republished as an interim under current_id, which the
 * next final line reuses, so one id moves from interim to final. flush_segment_text ends
 * everything that is still open. publish_segment emits the records before queueing the jobs.
 */
#include "live_translate/live_segments.h"

#include <atomic>
#include <chrono>

#include <unicode/uchar.h>

#include "core/utf8_text.h"
#include "shell/shell.h"

namespace ardevo::live {
namespace {

// Words per line: a comma late in a long line ends it, and no line grows past
// the word limit without a cut after its 24th word.
constexpr std::size_t COMMA_RULE_WORDS = 25;
constexpr std::size_t COMMA_MIN_WORDS_BEFORE = 8;
constexpr std::size_t WORD_LIMIT = 33;
constexpr std::size_t WORD_LIMIT_CUT = 24;

bool is_white(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

// `pos` is the byte offset in the whole accumulator text, not in the open part, because chars_of
// starts counting at `from`.
struct Char {
  std::size_t pos;
  std::size_t length;
  char32_t code_point;  // an invalid byte counts as one non-white character
  bool white;
};

std::vector<Char> chars_of(std::string_view text, std::size_t from) {
  std::vector<Char> out;
  std::size_t pos = from;
  while (pos < text.size()) {
    DecodedChar decoded = decode_utf8_char(text.substr(pos));
    bool white = decoded.valid && is_white(decoded.code_point);
    out.push_back({pos, decoded.length, decoded.code_point, white});
    pos += decoded.length;
  }
  return out;
}

// Counts maximal non-white runs in [begin, end): " a  bc " holds 2 words.
std::size_t count_words(const std::vector<Char>& chars, std::size_t begin, std::size_t end) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t i = begin; i < end; ++i) {
    if (chars[i].white) {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++words;
    }
  }
  return words;
}

// The byte offset where the next line ends, or nothing when the open text
// has no finished line.
std::optional<std::size_t> find_cut(const SegmentAccumulator& accumulator) {
  const std::string& text = accumulator.text;
  std::vector<Char> chars = chars_of(text, accumulator.cut);
  auto offset_of = [&](std::size_t index) { return index < chars.size() ? chars[index].pos : text.size(); };

  // A sentence mark followed by white space, once the line holds two words.
  for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
    // Word counting starts at the open text's beginning: in "Hi. Yes it is. Ok" the first mark has
    // one word before it and is passed over, and the cut falls after "is." with four words. A mark
    // at the very end waits for more text, because it needs a white character after it.
    char32_t c = chars[i].code_point;
    if ((c == U'.' || c == U'!' || c == U'?') && chars[i + 1].white &&
        count_words(chars, 0, i + 1) >= 2) {
      return offset_of(i + 1);
    }
  }

  std::size_t words = count_words(chars, 0, chars.size());
  // With 25 or more open words, the last ", " is the line end when at least 8 words come before
  // it; the cut falls just after the comma, so the comma stays on the line and the space is
  // trimmed from the next one.
  if (words >= COMMA_RULE_WORDS) {
    std::string_view open = std::string_view(text).substr(accumulator.cut);
    std::size_t comma = open.rfind(", ");
    if (comma != std::string_view::npos) {
      std::size_t comma_pos = accumulator.cut + comma;
      std::size_t index = 0;
      while (index < chars.size() && chars[index].pos < comma_pos) ++index;
      if (count_words(chars, 0, index) >= COMMA_MIN_WORDS_BEFORE) return comma_pos + 1;
    }
  }
  // With 33 or more open words and no other cut, the line ends at the white character after the
  // 24th word: 33 words give a line of 24 with 9 left open, too few to cut again.
  if (words >= WORD_LIMIT) {
    std::size_t seen = 0;
    bool in_word = false;
    for (const Char& c : chars) {
      if (c.white) {
        if (in_word && seen == WORD_LIMIT_CUT) return c.pos;
        in_word = false;
      } else if (!in_word) {
        in_word = true;
        ++seen;
      }
    }
  }
  return std::nullopt;
}

std::string trimmed(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

}  // namespace

// Invalid bytes count as non-white and stay inside words: "a  b\n" gives {"a", "b"}.
std::vector<std::string> split_white_space_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  while (!text.empty()) {
    const DecodedChar decoded = decode_utf8_char(text);
    if (decoded.valid && u_isUWhiteSpace(static_cast<UChar32>(decoded.code_point))) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.append(text.substr(0, decoded.length));
    }
    text.remove_prefix(decoded.length);
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

nlohmann::ordered_json live_segment_json(const LiveSegment& segment) {
  auto text_or_null = [](const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json out;
  out["id"] = segment.id;
  out["origin"] = text_or_null(segment.origin);
  out["source"] = text_or_null(segment.source);
  out["translation"] = text_or_null(segment.translation);
  out["isFinal"] = segment.is_final;
  // The key is absent rather than false when the translation did not fail.
  if (segment.translation_failed) out["translationFailed"] = true;
  return out;
}

std::uint64_t next_segment_id() {
  // Static initialisation runs once and fetch_add is atomic, so concurrent callers get distinct
  // ids; a clock reading of 5 ms would yield 5000, 5001 and so on, and a reading at or before the
  // epoch starts the count at 0.
  static std::atomic<std::uint64_t> counter = [] {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) * 1000 : std::uint64_t{0};
  }();
  return counter.fetch_add(1);
}

void take_segment_text(SegmentAccumulator& accumulator, std::size_t end,
                       std::vector<TranslateJob>& jobs, std::vector<LiveSegment>& segments) {
  // An end past the text is clamped to its size; an end before `cut` changes nothing.
  if (end > accumulator.text.size()) end = accumulator.text.size();
  if (end < accumulator.cut) return;
  std::string piece = trimmed(std::string_view(accumulator.text).substr(accumulator.cut, end - accumulator.cut));
  // The cut moves even for a blank piece, so white space between lines is consumed and never sent.
  accumulator.cut = end;
  if (piece.empty()) return;
  // Reusing the interim's id makes the final line take the place of the interim shown under it;
  // the reset gives the next open text a fresh id.
  std::uint64_t id = accumulator.current_id ? *accumulator.current_id : next_segment_id();
  accumulator.current_id.reset();
  segments.push_back({id, accumulator.origin, piece, std::nullopt, true});
  jobs.push_back({JobKind::final_line, id, std::move(piece)});
}

void flush_segment_text(SegmentAccumulator& accumulator, std::vector<TranslateJob>& jobs,
                        std::vector<LiveSegment>& segments) {
  take_segment_text(accumulator, accumulator.text.size(), jobs, segments);
  accumulator.empty();
}

std::vector<TranslateJob> accumulate_recognized_text(SegmentAccumulator& accumulator,
                                                     std::string_view text,
                                                     std::vector<LiveSegment>& segments) {
  std::vector<TranslateJob> jobs;
  // Empty input returns no jobs and leaves the interim unrepublished.
  if (text.empty()) return jobs;
  accumulator.text.append(text);
  while (auto end = find_cut(accumulator)) take_segment_text(accumulator, *end, jobs, segments);

  // A blank open rest yields no interim record or job.
  std::string open = trimmed(std::string_view(accumulator.text).substr(accumulator.cut));
  if (!open.empty()) {
    // The interim keeps one id across calls until a final line takes it over.
    if (!accumulator.current_id) accumulator.current_id = next_segment_id();
    segments.push_back({*accumulator.current_id, accumulator.origin, open, std::nullopt, false});
    jobs.push_back({JobKind::interim, *accumulator.current_id, std::move(open)});
  }
  return jobs;
}

// Only exceptions derived from std::exception are caught.
void emit_ignoring_failure(Shell& shell, std::string_view event, const nlohmann::ordered_json& payload) {
  try {
    shell.emit(event, payload);
  } catch (const std::exception&) {
    // A window that is closing may refuse the event; the sender goes on.
  }
}

void emit_live_segment(Shell& shell, const LiveSegment& segment) {
  emit_ignoring_failure(shell, LIVE_SEGMENT_EVENT, live_segment_json(segment));
}

void publish_segment(Shell& shell, std::vector<LiveSegment> segments,
                     std::vector<TranslateJob> jobs, SegmentSender& sender) {
  // All records are emitted before any job is queued; a send after the worker's receiver has gone
  // drops the job.
  for (const LiveSegment& segment : segments) emit_live_segment(shell, segment);
  for (TranslateJob& job : jobs) sender.send(std::move(job));
}

}  // namespace ardevo::live
