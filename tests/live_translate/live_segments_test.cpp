/*
 * Tests how a SegmentAccumulator turns recognized text pieces into interim and final live
 * segments, each with a matching translate job. They also cover how flush and take cut its open
 * text, how a segment becomes JSON, and how the job channel behaves. Each cut case feeds its
 * pieces through accumulate_recognized_text, collecting both the published segments and the
 * returned jobs. It then checks them in order against expected records whose letters stand for
 * ids. The channel tests check order across two senders, closing once the last sender goes, and a
 * send after the receiver is gone.
 */
#include "live_translate/live_segments.h"

#include <map>
#include <sstream>

#include <gtest/gtest.h>

namespace ardevo::live {
namespace {

// Joins "w<from>" through "w<to>" with single spaces; for example, words(2, 4) gives "w2 w3 w4".
// The word counts in the limit cases come from this.
std::string words(int from, int to) {
  std::ostringstream out;
  for (int i = from; i <= to; ++i) out << (i == from ? "" : " ") << "w" << i;
  return out.str();
}

// An expected record: final or interim, its text, and a letter naming its id;
// the same letter means the same id, a new letter a new, larger id.
struct Expected {
  bool is_final;
  std::string source;
  char id;
};

// The name labels the trace, the pieces are fed one by one, and the records list every segment
// expected, in the order published.
struct CutCase {
  std::string name;
  std::vector<std::string> pieces;
  std::vector<Expected> records;
};

TEST(live_segments, accumulator_cuts_lines_as_listed) {
  // Has 26 words with a comma after the tenth, while comma30 has 30 words with a comma after the
  // fifth. The two cases set a comma far into the line against one near its start.
  std::string comma26 = " " + words(1, 10) + ", " + words(11, 26);
  std::string comma30 = " " + words(1, 5) + ", " + words(6, 30);
  const std::vector<CutCase> cases = {
      {"sentence_end_waits_for_white_space", {" Hello", " there."},
       {{false, "Hello", 'a'}, {false, "Hello there.", 'a'}}},
      {"next_word_cuts_the_sentence", {" Hello", " there.", " How"},
       {{false, "Hello", 'a'}, {false, "Hello there.", 'a'}, {true, "Hello there.", 'a'}, {false, "How", 'b'}}},
      {"one_word_sentence_joins_the_next", {" Yes. I think so. Maybe"},
       {{true, "Yes. I think so.", 'a'}, {false, "Maybe", 'b'}}},
      {"decimal_point_is_no_sentence_end", {" It costs 3.5 dollars"}, {{false, "It costs 3.5 dollars", 'a'}}},
      {"exclamation_after_question_mark", {" You're kidding?! ok"},
       {{true, "You're kidding?!", 'a'}, {false, "ok", 'b'}}},
      {"ellipsis_needs_two_words", {" Wait... what now? Yes"},
       {{true, "Wait... what now?", 'a'}, {false, "Yes", 'b'}}},
      {"word_limit_cuts_after_24", {" " + words(1, 33)}, {{true, words(1, 24), 'a'}, {false, words(25, 33), 'b'}}},
      {"late_comma_ends_the_line", {comma26},
       {{true, words(1, 10) + ",", 'a'}, {false, words(11, 26), 'b'}}},
      {"early_comma_waits_for_word_limit", {comma30}, {{false, words(1, 5) + ", " + words(6, 30), 'a'}}},
      {"empty_piece_publishes_nothing", {" Hello", ""}, {{false, "Hello", 'a'}}},
      {"white_space_republishes_the_interim", {" Hello", " "}, {{false, "Hello", 'a'}, {false, "Hello", 'a'}}},
      {"white_space_completes_a_sentence", {" Hello there.", " "},
       {{false, "Hello there.", 'a'}, {true, "Hello there.", 'a'}}},
      {"ideographic_space_is_white_space", {" Hello there.\u3000Next"},
       {{true, "Hello there.", 'a'}, {false, "Next", 'b'}}},
      {"invalid_bytes_count_as_a_word", {" ab\xff. cd"}, {{false, "ab\xff. cd", 'a'}}},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    SegmentAccumulator accumulator(ORIGIN_AUDIO);
    std::vector<LiveSegment> segments;
    std::vector<TranslateJob> jobs;
    for (const std::string& piece : c.pieces) {
      auto made = accumulate_recognized_text(accumulator, piece, segments);
      jobs.insert(jobs.end(), made.begin(), made.end());
    }
    // Every published segment comes with exactly one job, so both counts must match the expected
    // records.
    ASSERT_EQ(segments.size(), c.records.size());
    ASSERT_EQ(jobs.size(), c.records.size());
    // Maps each expected letter to the first id seen for it. A fresh letter must get an id above
    // every earlier new one, and a repeated letter must get the same id again.
    std::map<char, std::uint64_t> ids;
    std::uint64_t last_new = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const Expected& want = c.records[i];
      EXPECT_EQ(segments[i].is_final, want.is_final) << i;
      EXPECT_EQ(segments[i].source, want.source) << i;
      EXPECT_EQ(segments[i].origin, std::optional<std::string>("audio"));
      EXPECT_EQ(segments[i].translation, std::nullopt);
      // Each job carries the segment's id and text, with kind final_line for a final record and
      // interim otherwise.
      EXPECT_EQ(jobs[i], (TranslateJob{want.is_final ? JobKind::final_line : JobKind::interim, segments[i].id,
                                       want.source}));
      auto [it, fresh] = ids.emplace(want.id, segments[i].id);
      if (fresh) {
        EXPECT_GT(segments[i].id, last_new) << i;
        last_new = segments[i].id;
      } else {
        EXPECT_EQ(segments[i].id, it->second) << i;
      }
    }
  }
}

TEST(live_segments, flush_cuts_the_open_text_and_the_next_line_takes_a_new_id) {
  SegmentAccumulator accumulator(ORIGIN_AUDIO);
  std::vector<LiveSegment> segments;
  std::vector<TranslateJob> jobs;
  accumulate_recognized_text(accumulator, " Hello there", segments);
  // Keeps the id of the open interim line so the flushed final can be checked to reuse it.
  std::uint64_t first = segments.back().id;
  flush_segment_text(accumulator, jobs, segments);
  EXPECT_EQ(segments.back(), (LiveSegment{first, "audio", "Hello there", std::nullopt, true}));
  // After a flush the text is cleared and cut returns to 0, so the next piece opens a line with a
  // new id.
  EXPECT_TRUE(accumulator.text.empty());
  EXPECT_EQ(accumulator.cut, 0U);

  accumulate_recognized_text(accumulator, " again", segments);
  EXPECT_GT(segments.back().id, first);
  EXPECT_FALSE(segments.back().is_final);
}

TEST(live_segments, blank_flush_only_moves_the_cut_position) {
  SegmentAccumulator accumulator(ORIGIN_YOUTUBE);
  accumulator.text = "  \t ";
  std::vector<LiveSegment> segments;
  std::vector<TranslateJob> jobs;
  // Takes all four blank characters. Nothing is published and no job is made, but cut still moves
  // to 4.
  take_segment_text(accumulator, accumulator.text.size(), jobs, segments);
  EXPECT_TRUE(segments.empty());
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(accumulator.cut, 4U);
}

TEST(live_segments, two_accumulators_never_share_an_id) {
  SegmentAccumulator audio(ORIGIN_AUDIO);
  SegmentAccumulator captions(ORIGIN_YOUTUBE);
  std::vector<LiveSegment> segments;
  accumulate_recognized_text(audio, " one", segments);
  accumulate_recognized_text(captions, " two", segments);
  accumulate_recognized_text(audio, " three. four", segments);
  // Audio publishes "one", captions publish "two", and then audio publishes the final "one three."
  // under its first id and a new line "four". So ids rise across both accumulators.
  ASSERT_EQ(segments.size(), 4U);
  EXPECT_LT(segments[0].id, segments[1].id);
  EXPECT_EQ(segments[2].id, segments[0].id);
  EXPECT_GT(segments[3].id, segments[1].id);
  EXPECT_EQ(segments[1].origin, std::optional<std::string>("youtube"));
}

TEST(live_segments, segment_json_keeps_its_key_order) {
  // Keys come out in one fixed order. translationFailed appears only in the third call, whose
  // sixth field sets it.
  EXPECT_EQ(live_segment_json({7, "audio", "Hi there.", std::nullopt, true}).dump(),
            R"({"id":7,"origin":"audio","source":"Hi there.","translation":null,"isFinal":true})");
  EXPECT_EQ(live_segment_json({7, std::nullopt, std::nullopt, "やあ", false}).dump(),
            R"({"id":7,"origin":null,"source":null,"translation":"やあ","isFinal":false})");
  EXPECT_EQ(live_segment_json({7, std::nullopt, std::nullopt, "", true, true}).dump(),
            R"({"id":7,"origin":null,"source":null,"translation":"","isFinal":true,"translationFailed":true})");
}

TEST(live_segments, queue_keeps_every_job_in_order_however_many_wait) {
  auto [sender, receiver] = make_channel<TranslateJob>();
  auto second_sender = sender;
  // 20,000 jobs alternate between a sender and its copy on one channel, with odd ids on the first
  // and even ids on the second.
  const std::uint64_t sent = 20'000;
  for (std::uint64_t id = 1; id <= sent; ++id) {
    ASSERT_TRUE((id % 2 ? sender : second_sender).send({JobKind::final_line, id, "x"}));
  }
  // Both senders must be released before the receiver can see the channel closed.
  sender.reset();
  second_sender.reset();
  for (std::uint64_t id = 1; id <= sent; ++id) {
    auto job = receiver.take();
    ASSERT_TRUE(job.has_value()) << id;
    ASSERT_EQ(job->id, id);
  }
  EXPECT_EQ(receiver.take(), std::nullopt);  // closed once the last sender went and nothing waits
}

TEST(live_segments, a_send_after_the_receiver_went_is_dropped) {
  auto [sender, receiver] = make_channel<TranslateJob>();
  { auto gone = std::move(receiver); }
  // With the receiver destroyed, send returns false instead of queueing the job.
  EXPECT_FALSE(sender.send({JobKind::interim, 1, "x"}));
}

}  // namespace
}  // namespace ardevo::live
