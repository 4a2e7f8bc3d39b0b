/*
 * Tests grab_video_frame, first against a scripted ffmpeg that logs each call and runs a chosen
 * shell snippet for each attempt, then against the machine's real ffmpeg on clips the tests
 * generate. The scripted fixture numbers attempts from its log. That lets each test check how many
 * processes ran, the exact argument lists of up to five attempts, whose outcome is reported, and
 * that no output is left after a complete failure. The real-ffmpeg fixture redirects only the data
 * folder, so PATH still finds the system's ffmpeg and ffprobe.
 */
#include "ffmpeg/frame_grab.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/messages.h"
#include "core/shared_states.h"
#include "isolated_tools.h"
#include "platform/process.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stand-in ffmpeg in the runtime folder. It logs "probe" for "-version" and
// each attempt's arguments on one line, then runs the shell snippet given for
// that attempt number (1 to 5), where "$out" is the output path.
class ScriptedFrameGrab : public testing::IsolatedTools {
 protected:
  void install(const std::vector<std::string>& attempts) {
    std::ostringstream script;
    // PATH is reset inside the script so that grep and head resolve from the system folders,
    // because the fixture's PATH names only an empty folder.
    script << "PATH=/usr/bin:/bin\n"
           << "log='" << log_path().string() << "'\n"
           << "if [ \"$1\" = -version ]; then echo probe >> \"$log\"; exit 0; fi\n"
           << "echo \"$*\" >> \"$log\"\n"
           << "n=$(grep -vc '^probe$' \"$log\")\n"
           << "for out; do :; done\n"
           << "case $n in\n";
    // Attempt numbers start at 1, and any attempt beyond the given list falls through to "exit 1".
    for (std::size_t i = 0; i < attempts.size(); ++i) {
      script << "  " << i + 1 << ") " << attempts[i] << " ;;\n";
    }
    script << "esac\nexit 1\n";
    testing::write_script(runtime_dir() / "ffmpeg", script.str());
  }

  // A missing log reads as an empty string, so this then returns no lines.
  std::vector<std::string> log_lines() const {
    std::istringstream in(testing::read_file(log_path()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path log_path() const { return temp_ / "ffmpeg.log"; }
  fs::path input() const { return temp_ / "clip.mp4"; }
  fs::path output() const { return temp_ / "thumb.jpg"; }

  // Each test gets a fresh FfmpegReady, so only grabs within the same test share the ffmpeg
  // located by the probe.
  FfmpegReady ready_;
};

const std::string WRITE100 = "head -c 100 /dev/zero > \"$out\"; exit 0";
const std::string FAIL_SILENTLY = "exit 1";

// The two processes are one "-version" probe, which locates ffmpeg, and one attempt.
TEST_F(ScriptedFrameGrab, first_attempt_success_costs_two_processes) {
  install({WRITE100});
  ASSERT_TRUE(grab_video_frame(ready_, input(), output()));
  EXPECT_EQ(fs::file_size(output()), 100u);
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "probe");
}

// The second grab adds only an attempt line, so the ffmpeg found by the first probe is kept in
// ready_ and reused.
TEST_F(ScriptedFrameGrab, later_grabs_reuse_the_located_ffmpeg_without_a_probe) {
  install({WRITE100, WRITE100});
  ASSERT_TRUE(grab_video_frame(ready_, input(), output()));
  ASSERT_TRUE(grab_video_frame(ready_, input(), output()));
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "probe");
  EXPECT_NE(lines[2], "probe");
}

// Every attempt fails, so all five run in order: seek 0.5 after the input, seek 1 before the
// input, no seek, the thumbnail filter, and finally no stream map with scale 160:-1.
TEST_F(ScriptedFrameGrab, attempts_run_with_their_argument_lists_in_order) {
  install({FAIL_SILENTLY, FAIL_SILENTLY, FAIL_SILENTLY, FAIL_SILENTLY, FAIL_SILENTLY});
  ASSERT_FALSE(grab_video_frame(ready_, input(), output()));
  const std::string in = input().string();
  const std::string out = output().string();
  const std::vector<std::string> expected = {
      "probe",
      "-hide_banner -loglevel error -y -i " + in +
          " -ss 0.5 -map 0:v:0 -an -frames:v 1 -vf scale=160:-2:flags=fast_bilinear -q:v 5 " + out,
      "-hide_banner -loglevel error -y -ss 1 -i " + in +
          " -map 0:v:0 -an -frames:v 1 -vf scale=160:-2:flags=fast_bilinear -q:v 5 " + out,
      "-hide_banner -loglevel error -y -i " + in +
          " -map 0:v:0 -an -frames:v 1 -vf scale=160:-2:flags=fast_bilinear -q:v 5 " + out,
      "-hide_banner -loglevel error -y -i " + in +
          " -map 0:v:0 -an -vf thumbnail,scale=160:-2:flags=fast_bilinear -frames:v 1 -q:v 5 " +
          out,
      "-hide_banner -loglevel error -y -i " + in + " -an -frames:v 1 -vf scale=160:-1 -q:v 5 " +
          out,
  };
  EXPECT_EQ(log_lines(), expected);
}

// attempts_run does not count the probe line, which the test adds back; a message of none means
// the grab must succeed.
struct GrabCase {
  const char* name;
  std::vector<std::string> attempts;
  bool stale_output;
  std::optional<std::pair<std::string, std::string>> message;  // {ja, en}; none = success
  std::size_t attempts_run;
};

// This lets gtest print only the case name for a parameter.
void PrintTo(const GrabCase& c, std::ostream* out) { *out << c.name; }

class GrabOutcome : public ScriptedFrameGrab, public ::testing::WithParamInterface<GrabCase> {};

TEST_P(GrabOutcome, gives_the_outcome_of_the_last_attempt_run) {
  const GrabCase& c = GetParam();
  install(c.attempts);
  // A 500-byte file placed at the output beforehand must not be taken as a frame the attempts
  // produced.
  if (c.stale_output) testing::write_file(output(), std::string(500, 'x'));

  auto result = grab_video_frame(ready_, input(), output());
  // The +1 is the probe line that precedes the attempts.
  EXPECT_EQ(log_lines().size(), c.attempts_run + 1);
  if (!c.message) {
    ASSERT_TRUE(result) << result.error();
    // A result counts as a frame only when it is larger than 64 bytes, which matches the 64-byte
    // and 65-byte case.
    EXPECT_GT(fs::file_size(output()), 64u);
    return;
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), bilingual(c.message->first, c.message->second));
  EXPECT_FALSE(fs::exists(output())) << "nothing may remain after a complete failure";
}

const std::pair<std::string, std::string> EMPTY_FILE{"サムネイルファイルが空です",
                                                   "The thumbnail file is empty"};
const std::pair<std::string, std::string> NOT_CREATED{"サムネイルを作成できませんでした",
                                                    "Couldn't create the thumbnail"};
const std::string EXIT_ZERO_NO_FILE = "exit 0";
const std::string WRITE64 = "head -c 64 /dev/zero > \"$out\"; exit 0";
const std::string WRITE65 = "head -c 65 /dev/zero > \"$out\"; exit 0";
// This attempt exits 0 but leaves a folder at the output; the case's second attempt removes that
// folder before writing the file.
const std::string FOLDER_AT_OUT = "mkdir \"$out\"; exit 0";

// Traced outcomes: a stale file with five zero-exit attempts that write nothing ends with the
// empty-file message; 64 bytes fails and 65 succeeds; a later success hides earlier stderr; five
// silent failures give the default message. When the fifth attempt writes stderr, its line is
// reported trimmed, with the same text in both languages, and its byte \377 becomes U+FFFD. A
// fifth attempt that exits 0 with 64 bytes reports the empty file.
INSTANTIATE_TEST_SUITE_P(
    FrameGrab, GrabOutcome,
    ::testing::Values(
        GrabCase{"stale_file_is_never_taken_for_a_result",
                 {EXIT_ZERO_NO_FILE, EXIT_ZERO_NO_FILE, EXIT_ZERO_NO_FILE, EXIT_ZERO_NO_FILE,
                  EXIT_ZERO_NO_FILE},
                 true,
                 EMPTY_FILE,
                 5},
        GrabCase{"file_of_64_bytes_fails_and_65_succeeds", {WRITE64, WRITE65}, false, {}, 2},
        GrabCase{"folder_at_the_output_is_not_a_frame",
                 {FOLDER_AT_OUT, "rmdir \"$out\"; " + WRITE100},
                 false,
                 {},
                 2},
        GrabCase{"later_success_hides_earlier_failures",
                 {"echo boom >&2; exit 1", FAIL_SILENTLY, FAIL_SILENTLY, WRITE100},
                 false,
                 {},
                 4},
        GrabCase{"silent_failures_give_the_default_message",
                 {FAIL_SILENTLY, FAIL_SILENTLY, FAIL_SILENTLY, FAIL_SILENTLY, FAIL_SILENTLY},
                 false,
                 NOT_CREATED,
                 5},
        GrabCase{"fifth_attempts_error_line_is_trimmed",
                 {"echo first >&2; exit 1", FAIL_SILENTLY, FAIL_SILENTLY, FAIL_SILENTLY,
                  "printf '   the last error  \\n' >&2; exit 1"},
                 false,
                 std::pair<std::string, std::string>{"the last error", "the last error"},
                 5},
        GrabCase{"invalid_utf8_in_the_error_becomes_replacement_characters",
                 {FAIL_SILENTLY, FAIL_SILENTLY, FAIL_SILENTLY, FAIL_SILENTLY,
                  "printf 'bad \\377 byte\\n' >&2; exit 1"},
                 false,
                 std::pair<std::string, std::string>{"bad \xEF\xBF\xBD byte", "bad \xEF\xBF\xBD byte"},
                 5},
        GrabCase{"exit_zero_after_an_error_reports_the_empty_file",
                 {FAIL_SILENTLY, FAIL_SILENTLY, FAIL_SILENTLY, FAIL_SILENTLY, WRITE64},
                 false,
                 EMPTY_FILE,
                 5}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing is installed, so no ffmpeg exists on PATH or in the runtime folder and the grab fails
// without running any attempt.
TEST_F(ScriptedFrameGrab, missing_ffmpeg_fails_at_once) {
  auto result = grab_video_frame(ready_, input(), output());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), bilingual("ffmpeg が見つかりません", "ffmpeg not found"));
}

// With a 300 ms limit per attempt, the sleeping first attempt is killed and the second writes the
// file; the three log lines are the probe plus two attempts.
TEST_F(ScriptedFrameGrab, hung_attempt_is_killed_and_the_next_one_runs) {
  install({"sleep 30; exit 0", WRITE100});
  auto result = grab_video_frame(ready_, input(), output(), {.attempt_limit = 300ms});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(log_lines().size(), 3u);
}

// The script exits 1 if it can read a line, so success shows the attempt got no input on standard
// input.
TEST_F(ScriptedFrameGrab, attempts_read_nothing_from_standard_input) {
  install({"if read line; then exit 1; fi; " + WRITE100});
  ASSERT_TRUE(grab_video_frame(ready_, input(), output()));
}

// The real ffmpeg of the machine, on clips made for the test.
class RealFfmpegFrameGrab : public ::testing::Test {
 protected:
  // Only XDG_DATA_HOME is redirected, because make_media and dimensions_of start ffmpeg and
  // ffprobe by name from the machine's PATH.
  RealFfmpegFrameGrab() : data_env_("XDG_DATA_HOME", (temp_ / "data").string()) {}

  void make_media(const std::vector<std::string>& arguments) {
    SpawnOptions options{.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"}};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    auto run = run_process(options);
    // On failure the message shows ffmpeg's stderr when the process ran, or the spawn error when
    // it did not.
    ASSERT_TRUE(run && run->status.success()) << (run ? run->err : run.error());
  }

  // "width,height" of the first video stream, by ffprobe.
  std::string dimensions_of(const fs::path& file) {
    auto run = run_process(SpawnOptions{.argv = {"ffprobe", "-v", "error", "-select_streams",
                                                 "v:0", "-show_entries", "stream=width,height",
                                                 "-of", "csv=p=0", file.string()}});
    // Trailing newlines are cut; an output made only of newlines gives npos, plus 1 wraps to 0, so
    // the result is an empty string.
    return run ? std::string(run->out.substr(0, run->out.find_last_not_of("\n") + 1)) : "";
  }

  testing::TempDir temp_;
  FfmpegReady ready_;

 private:
  testing::ScopedEnv data_env_;
};

// A 320x240 clip scaled to width 160 keeps its 4:3 shape, giving 160x120, and the output starts
// with the JPEG marker FF D8.
TEST_F(RealFfmpegFrameGrab, h264_matroska_clip_gives_a_160_pixel_frame) {
  const fs::path clip = temp_ / "clip.mkv";
  make_media({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-c:v", "libx264",
              "-pix_fmt", "yuv420p", clip.string()});
  const fs::path out = temp_ / "frame.jpg";
  auto result = grab_video_frame(ready_, clip, out);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(testing::read_file(out).substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(dimensions_of(out), "160,120");
}

// The 300x200 cover, scaled to width 160, has a height of 106.67, which the grab makes 106.
TEST_F(RealFfmpegFrameGrab, mp3_cover_art_is_taken_as_the_frame) {
  const fs::path cover = temp_ / "cover.jpg";
  make_media({"-f", "lavfi", "-i", "color=c=red:size=300x200", "-frames:v", "1", cover.string()});
  const fs::path song = temp_ / "song.mp3";
  make_media({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-i", cover.string(), "-map",
              "0:a", "-map", "1:v", "-c:a", "libmp3lame", "-c:v", "copy", "-id3v2_version", "3",
              "-disposition:v", "attached_pic", song.string()});
  const fs::path out = temp_ / "frame.jpg";
  auto result = grab_video_frame(ready_, song, out);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(dimensions_of(out), "160,106");
}

// ffmpeg's own stderr text must reach the error, and no output file may remain.
TEST_F(RealFfmpegFrameGrab, text_named_mp4_fails_with_ffmpegs_own_words) {
  const fs::path fake = temp_ / "notes.mp4";
  testing::write_file(fake, "this is plain text, not a video\n");
  const fs::path out = temp_ / "frame.jpg";
  auto result = grab_video_frame(ready_, fake, out);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("Invalid data found when processing input"), std::string::npos)
      << result.error();
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace ardevo
