/*
 * Tests how recognised segments become transcript lines. filter_piece_segments takes a piece's
 * span, its raw segments with times in hundredths of a second, and the RMS of each 0.1 s frame. It
 * drops segments with too little voiced speech, retimes kept ones to their voiced frames, and
 * returns the latest end and an optional restart time. split_into_sentences and time_sentences,
 * tested last, split one segment's text at sentence ends and place the boundaries inside it.
 */
#include "whisper_pieces/segment_filter.h"

#include <gtest/gtest.h>

namespace ardevo {
namespace {

// LOUD is far above the 0.003 threshold, so every listed frame counts as voiced.
constexpr float LOUD = 0.1F;

// 30 s of frames, unvoiced unless listed; threshold 0.003.
FrameAnalysis frames_voiced_in(const std::vector<std::pair<int, int>>& ranges) {
  FrameAnalysis frames;
  frames.frame_rms.assign(300, 0.0F);
  for (const auto& [first, end] : ranges) {
    for (int f = first; f < end; ++f) frames.frame_rms[static_cast<std::size_t>(f)] = LOUD;
  }
  return frames;
}

// Runs from sample 0 to 480,000, a piece covering the first 30 s at 16 kHz.
const PieceSpan WHOLE_PIECE{0, 480'000, 480'000};

struct FilterCase {
  const char* name;
  RawSegment segment;
  std::vector<std::pair<int, int>> voiced;
  std::vector<TranscriptSegment> lines;
  double latest_end;
  std::optional<double> restart;
};

TEST(SegmentFilter, drop_retime_and_long_segment_rules) {
  // Worked timing: segment 100–300 is 1.0–3.0 s, and voiced frames 12–25 span 1.2–2.6 s, so the
  // 150 ms margins give 1.05–2.75. The 1.0–8.0 s segment voiced from 1.3 s is kept as 1.3–4.3 s
  // with 4.3 as the restart. Voiced only from 3.0 s, it is dropped and restarts at 3.0 − 0.15 =
  // 2.85.
  const std::vector<FilterCase> cases = {
      {"one word shorter than 0.3 s is dropped", {"Hi", 100, 120}, {{10, 12}}, {}, 1.2, {}},
      {"two words in 0.2 s are under 0.12 s a word", {"Hi there", 100, 120}, {{10, 12}}, {}, 1.2, {}},
      {"four words with three voiced frames are kept",
       {"one two three four", 100, 150}, {{11, 14}},
       {{1.0, 1.5, "one two three four"}}, 1.5, {}},
      {"four words with two voiced frames are dropped",
       {"one two three four", 100, 150}, {{11, 13}}, {}, 1.5, {}},
      {"an empty text is dropped but its end counts", {"", 0, 300}, {{0, 30}}, {}, 3.0, {}},
      {"a kept line runs from 150 ms before its first voiced frame to 150 ms after its last",
       {"Hello there friend", 100, 300}, {{12, 26}},
       {{1.05, 2.75, "Hello there friend"}}, 3.0, {}},
      {"the margins never leave the recognised span",
       {"Hello there friend", 100, 300}, {{10, 30}},
       {{1.0, 3.0, "Hello there friend"}}, 3.0, {}},
      {"a long segment whose speech starts 0.3 s late is kept from the onset",
       {"two words", 100, 800}, {{13, 61}},
       {{1.3, 4.3, "two words"}}, 0.0, 4.3},
      {"a long segment whose speech starts 2 s late restarts 150 ms before the onset",
       {"two words", 100, 800}, {{30, 61}}, {}, 0.0, 2.85},
      {"a long segment without a run of three frames restarts at its end",
       {"two words", 100, 800}, {{20, 22}, {40, 42}}, {}, 0.0, 8.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TranscriptSegment> lines;
    const RawSegment segments[] = {c.segment};
    const auto frames = frames_voiced_in(c.voiced);
    // Each case runs on its own: lines starts empty, and outcome carries latest_end and restart
    // for the checks below.
    const auto outcome = filter_piece_segments(WHOLE_PIECE, segments, frames, lines);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NEAR(lines[i].start, c.lines[i].start, 1e-9);
      EXPECT_NEAR(lines[i].end, c.lines[i].end, 1e-9);
      EXPECT_EQ(lines[i].text, c.lines[i].text);
    }
    EXPECT_NEAR(outcome.latest_end, c.latest_end, 1e-9);
    ASSERT_EQ(outcome.restart.has_value(), c.restart.has_value());
    if (c.restart) {
      EXPECT_NEAR(*outcome.restart, *c.restart, 1e-9);
    }
  }
}

TEST(SegmentFilter, segments_after_a_restart_point_are_not_looked_at) {
  // The first segment yields a restart at 4.3 s, so the second segment adds no line even though
  // frames 90–109 are voiced.
  const RawSegment segments[] = {{"two words", 100, 800}, {"later words here", 900, 1100}};
  const auto frames = frames_voiced_in({{13, 61}, {90, 110}});
  std::vector<TranscriptSegment> lines;
  const auto outcome = filter_piece_segments(WHOLE_PIECE, segments, frames, lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "two words");
  EXPECT_NEAR(*outcome.restart, 4.3, 1e-9);
}

TEST(SegmentFilter, times_are_counted_from_the_start_of_the_audio) {
  // Segment times are relative to the piece, but frame indices cover the whole audio. Frames
  // 112–125 are 11.2–12.6 s, so the line becomes 10 + 1.05 to 10 + 2.75 s.
  const PieceSpan later_piece{160'000, 640'000, 640'000};  // starts at 10 s
  const RawSegment segments[] = {{"Hello there friend", 100, 300}};
  FrameAnalysis frames;
  frames.frame_rms.assign(400, 0.0F);
  for (int f = 112; f < 126; ++f) frames.frame_rms[static_cast<std::size_t>(f)] = LOUD;
  std::vector<TranscriptSegment> lines;
  filter_piece_segments(later_piece, segments, frames, lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].start, 11.05, 1e-9);
  EXPECT_NEAR(lines[0].end, 12.75, 1e-9);
}

TEST(SegmentFilter, a_segment_of_several_sentences_becomes_one_line_each) {
  const RawSegment segments[] = {{"We walked home. Then we ate dinner.", 0, 400}};
  auto frames = frames_voiced_in({{0, 40}});
  // Frame 18 is still above the threshold but is the quietest, so the boundary lands at its
  // centre, 1.85 s. The outer ends stay at the segment's 0–4.0 s because the margins never leave
  // its span.
  frames.frame_rms[18] = 0.01F;  // the pause between the sentences
  std::vector<TranscriptSegment> lines;
  filter_piece_segments(WHOLE_PIECE, segments, frames, lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "We walked home.");
  EXPECT_EQ(lines[1].text, "Then we ate dinner.");
  EXPECT_NEAR(lines[0].start, 0.0, 1e-9);
  EXPECT_NEAR(lines[0].end, 1.85, 1e-9);
  EXPECT_NEAR(lines[1].start, 1.85, 1e-9);
  EXPECT_NEAR(lines[1].end, 4.0, 1e-9);
}

TEST(SegmentFilter, sentences_in_too_short_a_span_stay_one_line) {
  // Three sentences need at least 0.6 s; the speech spans 0.45 s.
  const RawSegment segments[] = {{"Go now. Run fast. Stop there.", 0, 100}};
  // Frames 0–2 end at 0.3 s, and the 150 ms margin brings that to 0.45 s; the start margin stops
  // at 0.
  const auto frames = frames_voiced_in({{0, 3}});
  std::vector<TranscriptSegment> lines;
  filter_piece_segments(WHOLE_PIECE, segments, frames, lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Go now. Run fast. Stop there.");
}

TEST(SentenceSplit, splits_at_sentence_ends_but_not_after_abbreviations) {
  // The cases show that a split needs a sentence end followed by an upper-case letter, a digit or
  // a quote, including a non-ASCII É. Abbreviations such as Mr., MR., p.m. and e.g. don't end a
  // sentence, and a one-word sentence such as Hi., Bye. or Really? stays joined to its neighbour.
  // Blank text gives no sentences.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"Mr. Smith came. He left.", {"Mr. Smith came.", "He left."}},
      {"It was 5 p.m. Then we ate.", {"It was 5 p.m. Then we ate."}},
      {"Stop it now! 3 people came.", {"Stop it now!", "3 people came."}},
      {"Yes. okay", {"Yes. okay"}},
      {"Hi. How are you?", {"Hi. How are you?"}},
      {"I am here now. Bye.", {"I am here now. Bye."}},
      {"We like fruit, e.g. Apples are red.", {"We like fruit, e.g. Apples are red."}},
      {"MR. Smith is here.", {"MR. Smith is here."}},
      {"Nous partons. État stable ici.", {"Nous partons.", "État stable ici."}},
      {"He said it. \"Go now,\" she said.", {"He said it.", "\"Go now,\" she said."}},
      {"Really? Yes, I think so.", {"Really? Yes, I think so."}},
      {"Wait!", {"Wait!"}},
      {"  ", {}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(split_into_sentences(text), expected);
  }
}

TEST(SentenceTiming, inner_boundaries_move_to_the_quietest_frame_near_the_text_proportion) {
  std::vector<float> rms(40, 0.2F);
  rms[23] = 0.01F;
  // The two sentences are the same length, so the proportion puts the boundary at 2.0 s. Frame 23,
  // at 2.3–2.4 s, is the quietest nearby, so the boundary moves to its centre, 2.35.
  const auto lines = time_sentences({"One two three.", "Four five six."}, 0.0, 4.0, rms);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[0].end, 2.35, 1e-9);
  EXPECT_NEAR(lines[1].start, 2.35, 1e-9);
  EXPECT_NEAR(lines[1].end, 4.0, 1e-9);

  // Without frames the boundary stays at the proportion.
  const auto unmeasured = time_sentences({"One two three.", "Four five six."}, 0.0, 4.0, {});
  EXPECT_NEAR(unmeasured[0].end, 2.0, 1e-9);
}

TEST(SentenceTiming, boundaries_keep_a_tenth_of_a_second_from_each_other_and_the_end) {
  const std::vector<float> rms(20, 0.2F);
  const std::vector<std::string> sentences = {"A b.", "C d.", "E f.", "G h is a much longer one."};
  // Four sentences in 0.9 s with flat RMS: each inner boundary lies at least 0.1 s after the
  // previous one and no later than 0.8 s, and the last line still ends exactly at 0.9.
  const auto lines = time_sentences(sentences, 0.0, 0.9, rms);
  ASSERT_EQ(lines.size(), 4u);
  double prev = 0.0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_GE(lines[i].end, prev + 0.1 - 1e-9);
    EXPECT_LE(lines[i].end, std::max(0.8, prev + 0.1) + 1e-9);
    prev = lines[i].end;
  }
  EXPECT_EQ(lines.back().end, 0.9);
}

}  // namespace
}  // namespace ardevo
