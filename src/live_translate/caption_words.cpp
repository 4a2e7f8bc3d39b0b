/*
 * Turns the running caption that a browser posts into new live-segment text. Each post carries the
 * whole visible caption, so on_post normalises its words and count_words_already_sent finds how
 * many the previous post already covered. Only the words after those go to the SegmentAccumulator.
 * A new video or epoch, a speaker-change marker, a quiet spell seen by on_tick or a direct flush
 * cuts pending text into a final line. The state carried between posts is held without any lock.
 */
#include "live_translate/caption_words.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "core/utf8_text.h"
#include "live_translate/live_segments.h"

namespace ardevo::live {
namespace {

// Invalid bytes never count as letters or digits, so they are trimmed like punctuation.
bool is_alphanumeric(const DecodedChar& c) { return c.valid && u_isalnum(static_cast<UChar32>(c.code_point)); }

}  // namespace

std::string normalize_caption_word(std::string_view word) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool found = false;
  // Keeps the byte span from the first to the last alphanumeric character: "¿Qué?" gives "Qué",
  // and "don't" stays whole.
  for (std::size_t pos = 0; pos < word.size();) {
    const DecodedChar c = decode_utf8_char(word.substr(pos));
    if (is_alphanumeric(c)) {
      if (!found) begin = pos;
      found = true;
      end = pos + c.length;
    }
    pos += c.length;
  }
  if (!found) return {};
  const std::string_view core = word.substr(begin, end - begin);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(core.data(), static_cast<int32_t>(core.size())));
  std::string lowered;
  // The root locale applies no language-specific rules such as the Turkish dotless i.
  text.toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return lowered;
}

std::size_t count_words_already_sent(const std::vector<std::string>& previous, const std::vector<std::string>& words) {
  const std::size_t p = previous.size();
  if (p == 0) return 0;
  const std::size_t m = std::min(p, words.size());
  std::size_t i = 0;
  while (i < m && previous[i] == words[i]) ++i;
  bool search = false;
  // A full match of the overlap with at most two extra previous words keeps all m. For example,
  // previous [a,b,c] against [a,b,c,d] gives 3, so only d is new.
  if (i == m) {
    search = m + 2 < p;
  } else {
    // A changed word among the last two sent is a correction, not new text.
    search = i == 0 || i + 2 < p;
  }
  if (!search) return m;
  // The longest suffix of previous that starts words wins. For example, [a,b,c,d,e] against
  // [d,e,f] finds k=2, so f is new.
  for (std::size_t k = m; k >= 1; --k) {
    if (std::equal(previous.end() - static_cast<std::ptrdiff_t>(k), previous.end(), words.begin())) return k;
  }
  return 0;
}

CaptionUpdate CaptionTracker::on_post(const CaptionPayload& payload, Clock::time_point now) {
  CaptionUpdate update;
  // A paused post counts as blank: it sends nothing and clears previous_, though a new video or
  // epoch still flushes.
  const std::string_view effective = payload.paused ? std::string_view() : std::string_view(payload.text);
  update.has_text = !trim_unicode_whitespace(effective).empty();

  // last_epoch_ starts at -1, so the first post takes this branch unless its epoch is -1.
  if (payload.video_id != last_video_ || payload.epoch != last_epoch_) {
    flush(update.segments, update.jobs);
    previous_.clear();
    last_video_ = payload.video_id;
    last_epoch_ = payload.epoch;
  }

  const std::vector<std::string> words = split_white_space_words(effective);
  if (words.empty()) {
    previous_.clear();
    return update;
  }
  std::vector<std::string> normalized;
  normalized.reserve(words.size());
  for (const auto& word : words) normalized.push_back(normalize_caption_word(word));
  const std::size_t skip = count_words_already_sent(previous_, normalized);
  previous_ = std::move(normalized);
  // When every word was already sent, last_words_ stays unchanged, so the quiet-flush countdown
  // keeps running.
  if (skip >= words.size()) return update;

  last_words_ = now;
  std::string text;
  auto hand_over = [&] {
    if (text.empty()) return;
    auto jobs = accumulate_recognized_text(accumulator_, text, update.segments);
    update.jobs.insert(update.jobs.end(), std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
    text.clear();
  };
  // skip indexes the normalised list, which has the same length as words. The raw words are what
  // gets sent.
  for (std::size_t i = skip; i < words.size(); ++i) {
    // The marker itself is never sent: the text before it is handed over and then cut into a final
    // line.
    if (words[i] == SPEAKER_CHANGE_WORD) {
      hand_over();
      flush(update.segments, update.jobs);
      continue;
    }
    // Each word gets a leading space, so the text handed over starts with a space.
    text += ' ';
    text += words[i];
  }
  hand_over();
  return update;
}

void CaptionTracker::on_tick(Clock::time_point now, std::vector<LiveSegment>& segments,
                             std::vector<TranslateJob>& jobs) {
  if (!last_words_ || now - *last_words_ < CAPTION_QUIET_FLUSH) return;
  // Blank text past the accumulator's cut means there is nothing to flush, so repeated ticks after
  // a flush do nothing.
  if (trim_unicode_whitespace(std::string_view(accumulator_.text).substr(accumulator_.cut)).empty()) return;
  flush(segments, jobs);
}

void CaptionTracker::flush(std::vector<LiveSegment>& segments, std::vector<TranslateJob>& jobs) {
  flush_segment_text(accumulator_, jobs, segments);
}

}  // namespace ardevo::live
