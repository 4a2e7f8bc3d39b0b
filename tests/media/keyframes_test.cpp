/*
 * Tests how keyframe times are read. Three line parsers, for ffprobe's packet list, ffprobe's
 * frame list and ffmpeg's showinfo output, are checked on their own, along with sort_unique_times.
 * keyframes_blocking tries them in that order. It is run on a generated clip through a logging
 * ffprobe wrapper that can fail chosen queries, and it should find keyframes at 0, 2.002 and 4.004
 * s.
 */
#include "media/keyframes.h"

#include <gtest/gtest.h>

#include "media_test_support.h"

namespace ardevo::testing {
namespace {

using Parser = std::optional<double> (*)(OutputLines&);

// Each parse call returns the next accepted time and skips other lines on the way. A single
// nullopt therefore means the text is used up.
std::vector<double> all_times(Parser parse, std::string_view text) {
  OutputLines lines(text);
  std::vector<double> times;
  while (auto time = parse(lines)) times.push_back(*time);
  return times;
}

struct ParserCase {
  const char* name;
  Parser parse;
  std::string_view text;
  std::vector<double> times;
};

// For the packet parser, a K anywhere in the flags field marks a keyframe. The time is trimmed,
// CRLF and extra fields are allowed, N/A, negative, inf and nan are refused, and 1e2 reads as 100.
// Flags on the next line ("3.5\n,K") do not count.
TEST(KeyframeParsers, accept_only_the_lines_their_format_marks_as_keyframes) {
  // For the frame parser, a 1 in either column marks the key flag, and "1,1" yields one time, 1.0.
  // Trailing commas and blank lines are passed over. For showinfo, the number after pts_time: is
  // taken with punctuation stripped. -0.0 is accepted and compares equal to 0.0.
  const ParserCase cases[] = {
      {"packet flags",
       parse_packet_keyframe,
       "0.000000,K__\n0.040000,___\nN/A,K__\n-0.080000,K__\n",
       {0.0}},
      {"packet flags anywhere, time stripped",
       parse_packet_keyframe,
       "  1.5 ,_K_\r\n2.5,__\n3.5\n,K\n4.5,K_,extra\n",
       {1.5, 4.5}},
      {"packet unparsable times", parse_packet_keyframe, "abc,K\ninf,K\nnan,K\n1e2,K\n", {100.0}},
      {"frame columns either way",
       parse_frame_keyframe,
       "1,2.002000\n2.002000,1\n",
       {2.002, 2.002}},
      {"frame not key", parse_frame_keyframe, "0,3.0\n3.0,0\n", {}},
      {"frame one one", parse_frame_keyframe, "1,1\n", {1.0}},
      {"frame trailing comma", parse_frame_keyframe, "1,0.000000,\n\n1,N/A\n", {0.0}},
      {"showinfo",
       parse_showinfo_keyframe,
       "[Parsed_showinfo_0 @ 0x1] n: 0 pts: 0 pts_time:12.5  duration:0.04\n",
       {12.5}},
      {"showinfo without a word", parse_showinfo_keyframe, "x pts_time:   \nno marker 3.0\n", {}},
      {"showinfo punctuation around the time",
       parse_showinfo_keyframe,
       "frame=1 \r[x] pts_time:(4.004), pos:1\n",
       {4.004}},
      {"negative zero passes", parse_packet_keyframe, "-0.0,K\n", {0.0}},
  };
  for (const auto& c : cases) EXPECT_EQ(all_times(c.parse, c.text), c.times) << c.name;
}

TEST(SortUniqueTimes, drops_times_closer_than_half_a_millisecond_to_the_last_kept) {
  // After sorting, 1.0004 is 0.4 ms past the kept 1.0 and is dropped. 1.0008 is 0.8 ms past it and
  // is kept. The second 1.0 goes as a duplicate.
  EXPECT_EQ(sort_unique_times({1.0, 1.0004, 1.0008, 1.0}), (std::vector<double>{1.0, 1.0008}));
  EXPECT_EQ(sort_unique_times({4.0, 0.5, 2.0}), (std::vector<double>{0.5, 2.0, 4.0}));
  EXPECT_EQ(sort_unique_times({}), std::vector<double>{});
}

// A 29.97 fps clip of 6 s with a keyframe every 60 frames, made once.
const std::string& keyframe_fixture() {
  // Function statics build the clip once per process and keep its folder until exit. Every test
  // shares the same file.
  static TempDir folder;
  static const std::string path = [] {
    const auto file = folder / "gop60.mp4";
    // At 30000/1001 fps, 60 frames last 60 × 1001 / 30000 = 2.002 s. keyint_min 60 and
    // sc_threshold 0 prevent extra keyframes, and -bf 0 keeps timestamps in order. Over 6 s that
    // gives 0, 2.002 and 4.004; the next, 6.006, is past the end.
    make_fixture({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001", "-t", "6", "-c:v",
                  "libx264", "-preset", "ultrafast", "-g", "60", "-keyint_min", "60",
                  "-sc_threshold", "0", "-bf", "0", file.string()});
    return file.string();
  }();
  return path;
}

void expect_fixture_keyframes(const std::vector<double>& times) {
  ASSERT_EQ(times.size(), 3u);
  EXPECT_NEAR(times[0], 0.0, 1e-6);
  EXPECT_NEAR(times[1], 2.002, 1e-6);
  EXPECT_NEAR(times[2], 4.004, 1e-6);
}

class Keyframes : public MediaTest {
 protected:
  // A stand-in ffprobe that logs its calls, fails the queries whose
  // arguments contain one of `failing`, and hands the rest to the real one.
  void install_ffprobe(const std::vector<std::string>& failing, std::string_view fake_output = "") {
    // Every call is logged, including -version, which exits at once. logged_queries filters
    // -version out again.
    std::string body = "echo \"$*\" >> '" + log().string() + "'\n[ \"$1\" = -version ] && exit 0\n";
    for (const auto& marker : failing) {
      body += "case \"$*\" in *" + marker + "*) ";
      // The fake output is used as printf's format, so a "\\n" in the C++ source reaches printf as
      // a newline escape.
      body += fake_output.empty() ? "exit 1" : "printf '" + std::string(fake_output) + "'; exit 0";
      body += ";; esac\n";
    }
    body += std::string("exec ") + SYSTEM_FFPROBE + " \"$@\"\n";
    write_script(runtime_tools() / "ffprobe", body);
  }
  std::filesystem::path log() const { return temp_ / "calls.log"; }
  std::vector<std::string> logged_queries() const {
    std::vector<std::string> queries;
    std::istringstream lines(read_file(log()));
    for (std::string line; std::getline(lines, line);) {
      if (line != "-version") queries.push_back(line);
    }
    return queries;
  }
};

TEST_F(Keyframes, packet_listing_comes_first) {
  install_ffprobe({});
  auto times = keyframes_blocking(ffmpeg_ready_, keyframe_fixture());
  ASSERT_TRUE(times) << times.error();
  expect_fixture_keyframes(*times);
  const auto queries = logged_queries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_NE(queries[0].find("packet=pts_time,flags"), std::string::npos);
}

TEST_F(Keyframes, frame_listing_follows_a_failed_packet_listing) {
  install_ffprobe({"packet=pts_time"});
  auto times = keyframes_blocking(ffmpeg_ready_, keyframe_fixture());
  ASSERT_TRUE(times) << times.error();
  expect_fixture_keyframes(*times);
  const auto queries = logged_queries();
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_NE(queries[1].find("frame=pts_time,key_frame"), std::string::npos);
}

TEST_F(Keyframes, an_unparsable_listing_moves_on_like_a_failure) {
  install_ffprobe({"packet=pts_time"}, "garbage\\n");
  auto times = keyframes_blocking(ffmpeg_ready_, keyframe_fixture());
  ASSERT_TRUE(times) << times.error();
  expect_fixture_keyframes(*times);
  EXPECT_EQ(logged_queries().size(), 2u);
}

TEST_F(Keyframes, ffmpeg_showinfo_follows_two_failed_listings) {
  install_ffprobe({"packet=pts_time", "frame=pts_time"});
  auto times = keyframes_blocking(ffmpeg_ready_, keyframe_fixture());
  ASSERT_TRUE(times) << times.error();
  expect_fixture_keyframes(*times);
  // Only two queries are logged, since the showinfo strategy runs ffmpeg, not ffprobe.
  EXPECT_EQ(logged_queries().size(), 2u);
}

TEST_F(Keyframes, no_keyframe_reports_ffmpegs_last_three_lines_last_first) {
  install_ffprobe({"packet=pts_time", "frame=pts_time"});
  // Four lines go to stderr before the failure. The error lists the last three in reverse, "d c
  // b".
  write_script(runtime_tools() / "ffmpeg",
               "[ \"$1\" = -version ] && exit 0\nprintf 'a\\nb\\nc\\nd\\n' >&2\nexit 1\n");
  auto times = keyframes_blocking(ffmpeg_ready_, keyframe_fixture());
  ASSERT_FALSE(times);
  EXPECT_EQ(times.error(), "Couldn't read keyframes: d c b");

  write_script(runtime_tools() / "ffmpeg",
               "[ \"$1\" = -version ] && exit 0\nprintf ' \\n\\n' >&2\n");
  times = keyframes_blocking(ffmpeg_ready_, keyframe_fixture());
  ASSERT_FALSE(times);
  EXPECT_EQ(times.error(), "Couldn't read keyframes");
}

TEST_F(Keyframes, without_a_working_ffmpeg_the_last_strategy_cannot_run) {
  install_ffprobe({"packet=pts_time", "frame=pts_time"});
  // With PATH set to an empty folder, the third strategy reports "ffmpeg not found" after both
  // listings have failed.
  ScopedEnv empty_path("PATH", (temp_ / "no-tools").string());
  auto times = keyframes_blocking(ffmpeg_ready_, keyframe_fixture());
  ASSERT_FALSE(times);
  EXPECT_EQ(times.error(), "ffmpeg not found");
}

TEST_F(Keyframes, a_folder_or_a_fifo_fails_before_any_tool_runs) {
  install_ffprobe({});
  // Both a folder and a missing file are refused as not found.
  for (const auto& path : {temp_.path(), file("missing.mp4")}) {
    auto times = keyframes_blocking(ffmpeg_ready_, path.string());
    ASSERT_FALSE(times);
    EXPECT_EQ(times.error(), "Video file not found");
  }
  std::expected<std::vector<double>, std::string> from_fifo;
  EXPECT_TRUE(returns_promptly_beside_a_fifo(file("pipe.mp4"), [&] {
    from_fifo = keyframes_blocking(ffmpeg_ready_, file("pipe.mp4").string());
  })) << "a FIFO kept ffprobe waiting";
  ASSERT_FALSE(from_fifo);
  EXPECT_EQ(from_fifo.error(), "Video file not found");
  // The log file does not exist, so the wrapper ran for none of the three paths. The FIFO was
  // refused before ffprobe could block reading it.
  EXPECT_FALSE(std::filesystem::exists(log()));
}

}  // namespace
}  // namespace ardevo::testing
