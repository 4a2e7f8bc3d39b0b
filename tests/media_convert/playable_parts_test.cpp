/*
 * Unit tests for the pieces the playable worker is built from, each called directly with fixed
 * inputs. They cover the cache key and file names, partial paths, parsing of ffmpeg's banner text,
 * the choice of codec arguments, progress percents, the cancel slot and cache pruning. Only the
 * pruning test builds files, in a MediaTest temp folder; the others check returned values.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <set>

#include "media/media_test_support.h"
#include "media_convert/media_probe.h"
#include "media_convert/playable_args.h"
#include "media_convert/playable_cache.h"
#include "media_convert/playable_cancel.h"
#include "media_convert/playable_worker.h"

namespace ardevo::testing {
namespace {

TEST(PlayableCacheKey, hashes_path_size_and_time_into_sixteen_hex_digits) {
  // The expected keys are fixed values, so any change to the hashing or to its three inputs shows
  // up as a mismatch.
  EXPECT_EQ(playable_cache_key("/home/u/a.mkv", 1234567, 1718000000123), "29ef2757e4e6e120");
  EXPECT_EQ(playable_cache_key("", 0, 0), "51cb4ff97de12fe5");
  // Non-ASCII path bytes take part in the key as well.
  EXPECT_EQ(playable_cache_key("/メディア/動画.avi", 0, 0), "8e83d87cf7ca31aa");
  // The file name is the key followed by .m4a for audio only and by .mp4 otherwise.
  EXPECT_EQ(playable_file_name("29ef2757e4e6e120", true), "29ef2757e4e6e120.m4a");
  EXPECT_EQ(playable_file_name("29ef2757e4e6e120", false), "29ef2757e4e6e120.mp4");
}

TEST(PlayablePartialPath, each_conversion_gets_its_own_partial_file_beside_the_copy) {
  const std::filesystem::path copy = "/cache/playable/0123456789abcdef.m4a";
  const auto first = playable_partial_path(copy);
  const auto second = playable_partial_path(copy);
  // Two calls for the same copy must differ, so that concurrent conversions never write to one
  // file.
  EXPECT_NE(first, second);
  for (const auto& partial : {first, second}) {
    EXPECT_EQ(partial.parent_path(), copy.parent_path());
    EXPECT_TRUE(partial.filename().string().starts_with("0123456789abcdef.part-")) << partial;
    // The extension stays that of the copy and comes after the .part- marker.
    EXPECT_EQ(partial.extension(), ".m4a");
  }
}

TEST(MediaProbeParsing, reads_duration_and_first_streams) {
  const MediaProbe probe = parse_media_probe(
      "Input #0, matroska,webm, from 'a.mkv':\n"
      "  Duration: 00:01:02.50, start: 0.000000, bitrate: 1 kb/s\r\n"
      "  Stream #0:0: Video: mjpeg (Baseline), yuvj420p, 600x600 (attached pic)\n"
      "  Stream #0:1(eng): Video: H264 (High), yuv420p, 1920x1080\n"
      "  Stream #0:2: Video: hevc, yuv420p\n"
      "  Stream #0:3(jpn): Audio: AAC (LC), 48000 Hz, stereo\n"
      "  Stream #0:4: Audio: ac3, 48000 Hz\n");
  EXPECT_TRUE(probe.duration_known);
  // 00:01:02.50 is 0*3600 + 1*60 + 2.5 = 62.5 seconds.
  EXPECT_DOUBLE_EQ(probe.duration_seconds, 62.5);
  EXPECT_EQ(probe.video_codec, "h264");
  EXPECT_EQ(probe.audio_codec, "aac");
}

TEST(MediaProbeParsing, unknown_durations_and_missing_streams) {
  struct Case {
    const char* text;
    bool known;
    double seconds;
  };
  // Two fields are too few, while a fourth field after three valid ones is ignored (01:00:00.25
  // gives 3600.25). A non-numeric field fails and spaces around the value are allowed.
  const Case cases[] = {
      {"Duration: N/A, bitrate: N/A\n", false, 0},
      {"Duration: 00:00\n", false, 0},
      {"Duration: 01:00:00.25:99\n", true, 3600.25},
      {"Duration: 00:00:10.00\nDuration: N/A\n", false, 0},  // the later line wins
      {"Duration: x:00:01\n", false, 0},
      {"  Duration:  00:00:03.5  \n", true, 3.5},
  };
  for (const auto& c : cases) {
    const MediaProbe probe = parse_media_probe(c.text);
    EXPECT_EQ(probe.duration_known, c.known) << c.text;
    if (c.known) {
      EXPECT_DOUBLE_EQ(probe.duration_seconds, c.seconds) << c.text;
    }
    // None of these texts has a Stream line, so both codecs stay empty.
    EXPECT_FALSE(probe.video_codec);
    EXPECT_FALSE(probe.audio_codec);
  }
  // A cover-only video stream counts as no video, even when it is listed before the audio.
  const MediaProbe cover_only = parse_media_probe(
      "Stream #0:1: Video: png, rgb24 (attached pic)\nStream #0:0: Audio: mp3, 44100 Hz\n");
  EXPECT_FALSE(cover_only.video_codec);
  EXPECT_EQ(cover_only.audio_codec, "mp3");
}

TEST(PlayableCodecArgs, copies_what_the_web_view_plays_and_reencodes_the_rest) {
  using Args = std::vector<std::string>;
  struct Case {
    const char* name;
    std::optional<std::string> video;
    std::optional<std::string> audio;
    bool no_video;
    Args args;
    bool encoded;
  };
  // aac audio is copied, while flac and a missing audio stream get AAC at 192k. vp9 and av1 video
  // are copied and only hevc brings in libx264, so here encoded follows the video alone. Audio
  // only drops the video map and adds -vn.
  const Case cases[] = {
      {"h264 aac",
       "h264",
       "aac",
       false,
       {"-map", "0:v:0", "-map", "0:a:0?", "-sn", "-dn", "-c:v", "copy", "-c:a", "copy",
        "-movflags", "+faststart"},
       false},
      {"hevc ac3",
       "hevc",
       "ac3",
       false,
       {"-map",    "0:v:0",   "-map",     "0:a:0?", "-sn",       "-dn",       "-c:v",
        "libx264", "-preset", "veryfast", "-crf",   "21",        "-pix_fmt",  "yuv420p",
        "-c:a",    "aac",     "-b:a",     "192k",   "-movflags", "+faststart"},
       true},
      {"mp3 audio only",
       std::nullopt,
       "mp3",
       true,
       {"-map", "0:a:0?", "-sn", "-dn", "-vn", "-c:a", "copy", "-movflags", "+faststart"},
       false},
      {"vp9 flac",
       "vp9",
       "flac",
       false,
       {"-map", "0:v:0", "-map", "0:a:0?", "-sn", "-dn", "-c:v", "copy", "-c:a", "aac", "-b:a",
        "192k", "-movflags", "+faststart"},
       false},
      {"av1 without audio",
       "av1",
       std::nullopt,
       false,
       {"-map", "0:v:0", "-map", "0:a:0?", "-sn", "-dn", "-c:v", "copy", "-c:a", "aac", "-b:a",
        "192k", "-movflags", "+faststart"},
       false},
  };
  for (const auto& c : cases) {
    MediaProbe probe;
    probe.video_codec = c.video;
    probe.audio_codec = c.audio;
    const auto result = playable_codec_args(probe, c.no_video);
    EXPECT_EQ(result.args, c.args) << c.name;
    EXPECT_EQ(result.encoded, c.encoded) << c.name;
  }
}

TEST(PlayableProgress, percent_follows_out_time_within_zero_to_99) {
  MediaProbe probe;
  probe.duration_known = true;
  probe.duration_seconds = 10.0;
  // With 10 seconds known, 2500000 us is 2.5 s, so 25 percent. Negatives clamp to 0 and 20 s
  // clamps to 99, and anything that is not a numeric out_time_us value gives nothing.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"out_time_us=2500000", 25.0},
      {"out_time_us= 5000000 ", 50.0},
      {"out_time_us=-100", 0.0},
      {"out_time_us=20000000", 99.0},
      {"out_time_us=N/A", std::nullopt},
      {"out_time_us=", std::nullopt},
      {"out_time_ms=2500000", std::nullopt},
      {"progress=end", std::nullopt},
  };
  for (const auto& [line, percent] : cases)
    EXPECT_EQ(progress_percent(line, probe), percent) << line;

  // Neither an unknown nor a zero duration gives a percent.
  probe.duration_known = false;
  EXPECT_EQ(progress_percent("out_time_us=2500000", probe), std::nullopt);
  probe.duration_known = true;
  probe.duration_seconds = 0.0;
  EXPECT_EQ(progress_percent("out_time_us=2500000", probe), std::nullopt);
}

TEST(PlayableCancelSlot, a_new_conversion_cancels_the_one_before) {
  PlayableCancelSlot slot;
  auto first = slot.begin_conversion();
  auto second = slot.begin_conversion();
  // Beginning a second conversion sets the first one's cancel flag.
  EXPECT_TRUE(first->cancel);
  EXPECT_FALSE(second->cancel);

  slot.end_conversion(first);  // no longer in the slot: changes nothing
  slot.cancel_current();
  EXPECT_TRUE(second->cancel);

  auto third = slot.begin_conversion();
  slot.end_conversion(third);
  slot.cancel_current();  // the slot is empty again
  EXPECT_FALSE(third->cancel);
}

class PlayablePruning : public MediaTest {
 protected:
  // Writes a small file and then backdates its time by the given number of seconds.
  void make_file_aged(const std::filesystem::path& path, int seconds_old) {
    write_file(path, "copy");
    const auto when =
        std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds_old);
    std::filesystem::last_write_time(path, when);
  }
};

TEST_F(PlayablePruning, keeps_the_new_copy_and_the_three_newest_others) {
  const auto folder = temp_ / "playable";
  std::filesystem::create_directories(folder / "sub");
  // keep.mp4 is the oldest file, so it survives only because it is named as the new copy.
  make_file_aged(folder / "keep.mp4", 5000);
  for (int i = 1; i <= 6; ++i)
    make_file_aged(folder / ("old" + std::to_string(i) + ".mp4"), i * 100);
  // A symlink and a subfolder must be left alone, even though the link's name ends in .mp4.
  std::filesystem::create_symlink("/etc/hostname", folder / "link.mp4");

  prune_playable_cache(folder, folder / "keep.mp4");
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"keep.mp4", "old1.mp4", "old2.mp4", "old3.mp4", "sub",
                                         "link.mp4"}));
}

}  // namespace
}  // namespace ardevo::testing
