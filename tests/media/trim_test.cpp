#include "media/trim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "media/keyframes.h"
#include "media_test_support.h"

namespace ardevo::testing {
namespace {

TEST(TrimArguments, times_have_three_decimals_and_the_duration_is_rounded_by_itself) {
  const std::pair<double, std::string> cases[] = {
      {1.23456, "1.235"},
      {2.0, "2.000"},
      {5.5, "5.500"},
      {12.3456, "12.346"},
      {7.6544, "7.654"},
      {0.0, "0.000"},
      {1e20, "100000000000000000000.000"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(three_decimals(seconds), text) << seconds;

  EXPECT_EQ(
      trim_ffmpeg_args("in.mp4", "out.mp4", 12.3456, 20),
      (std::vector<std::string>{"-y", "-ss", "12.346", "-i", "in.mp4", "-t", "7.654", "-c", "copy",
                                "-map", "0", "-avoid_negative_ts", "make_zero", "out.mp4"}));
}

class Trim : public MediaTest {
 protected:
  void SetUp() override { write_file(file("in.mp4"), "not really a video"); }
  // A stand-in ffmpeg that logs its arguments and writes nothing.
  void install_silent_ffmpeg() {
    write_script(runtime_tools() / "ffmpeg", "[ \"$1\" = -version ] && exit 0\necho \"$*\" >> '" +
                                                 (temp_ / "ffmpeg.log").string() + "'\n");
  }
};

TEST_F(Trim, checks_come_in_order_input_range_folder) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string input = file("in.mp4").string();
  const std::string output = file("out.mp4").string();
  struct Case {
    std::string input;
    std::string output;
    double start, end;
    const char* message;
  };
  // Each case fails only one check, or fails an earlier check too, as the first two cases do with
  // 5 to 5. An equal, reversed, infinite or NaN range is invalid, and the output folder is checked
  // last.
  const Case cases[] = {
      {file("missing.mp4").string(), output, 5, 5, "Input video not found"},
      {temp_.path().string(), output, 1, 2, "Input video not found"},
      {input, output, 5, 5, "Invalid trim range"},
      {input, output, 6, 5, "Invalid trim range"},
      {input, output, 0, inf, "Invalid trim range"},
      {input, output, nan, 3, "Invalid trim range"},
      {input, (temp_ / "nowhere" / "out.mp4").string(), 1, 2, "Output folder not found"},
  };
  for (const auto& c : cases) {
    auto result = trim_blocking(ffmpeg_ready_, c.input, c.output, c.start, c.end);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error(), c.message);
  }
}

TEST_F(Trim, the_input_itself_is_refused_as_output_however_it_is_spelled) {
  std::filesystem::create_directories(temp_ / "sub");
  std::filesystem::create_hard_link(file("in.mp4"), temp_ / "sub" / "link.mp4");
  install_silent_ffmpeg();
  // One path reaches the input through "..", the other is a hard link to it, so the code must
  // compare the files themselves, not the path text.
  for (const auto& output :
       {(temp_ / "sub" / ".." / "in.mp4").string(), (temp_ / "sub" / "link.mp4").string()}) {
    auto result = trim_blocking(ffmpeg_ready_, file("in.mp4").string(), output, 1, 2);
    ASSERT_FALSE(result) << output;
    EXPECT_EQ(result.error(), "The output file must not be the input video");
  }
  EXPECT_EQ(read_file(file("in.mp4")), "not really a video");
  // No log means ffmpeg never ran, so the refusal happens before any process is started.
  EXPECT_FALSE(std::filesystem::exists(temp_ / "ffmpeg.log"));
}

TEST_F(Trim, a_bare_output_name_passes_the_folder_check) {
  install_silent_ffmpeg();
  auto result = trim_blocking(ffmpeg_ready_, file("in.mp4").string(), "bare-name-never-written.mp4", 1, 2);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Couldn't create the output file");
  EXPECT_NE(read_file(temp_ / "ffmpeg.log").find("-ss 1.000 -i"), std::string::npos);
}

TEST_F(Trim, ffmpeg_failure_carries_its_whole_error_output) {
  write_script(
      runtime_tools() / "ffmpeg",
      "[ \"$1\" = -version ] && exit 0\nprintf 'first line\\n  second line  \\n' >&2\nexit 1\n");
  auto result = trim_blocking(ffmpeg_ready_, file("in.mp4").string(), file("out.mp4").string(), 1, 2);
  ASSERT_FALSE(result);
  // The error output is kept untrimmed, leading spaces and every newline included, after the
  // "Trimming failed: " prefix.
  EXPECT_EQ(result.error(), "Trimming failed: first line\n  second line  \n");
}

// The MD5 of the first decoded picture of `file`, or of its picture `index`.
std::string picture_md5(const std::filesystem::path& file, int index = 0) {
  // The comma inside eq() is escaped for the filter graph. "-f md5" with "-" writes the picture's
  // hash to standard output.
  const auto run = run_system_tool(SYSTEM_FFMPEG, {"-v", "error", "-i", file.string(), "-vf",
                                                   "select=eq(n\\," + std::to_string(index) + ")",
                                                   "-frames:v", "1", "-f", "md5", "-"});
  return run.out;
}

TEST_F(Trim, a_trim_from_a_keyframe_starts_with_that_picture) {
  const auto source = file("gop60.mp4");
  // With 30000/1001 fps, a fixed GOP of 60, scene-cut keyframes turned off and no B-frames,
  // keyframes fall every 60 frames, that is 60 × 1001 / 30000 = 2.002 s apart.
  make_fixture({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001", "-t", "6", "-c:v",
                "libx264", "-preset", "ultrafast", "-g", "60", "-keyint_min", "60", "-sc_threshold",
                "0", "-bf", "0", source.string()});
  auto keyframes = keyframes_blocking(ffmpeg_ready_, source.string());
  ASSERT_TRUE(keyframes) << keyframes.error();
  ASSERT_GE(keyframes->size(), 3u);

  const auto output = file("gop60_trim.mp4");
  auto result = trim_blocking(ffmpeg_ready_, source.string(), output.string(), (*keyframes)[1], (*keyframes)[2]);
  ASSERT_TRUE(result) << result.error();
  // The trim starts at the second keyframe, so its first picture must match source picture 60 and
  // not picture 0.
  EXPECT_EQ(picture_md5(output), picture_md5(source, 60));
  EXPECT_NE(picture_md5(output), picture_md5(source, 0));
  const double duration = std::stod(probe_entries(output, "format=duration"));
  EXPECT_NEAR(duration, 2.002, 0.05);
}

}  // namespace
}  // namespace ardevo::testing
