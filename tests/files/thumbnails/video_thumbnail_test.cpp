/*
 * Checks video thumbnails end to end with the machine's ffmpeg. A clip made by ffmpeg is
 * thumbnailed, and the tests check the cached file, its size, the shell grant and the error texts.
 * The fixture makes media by running ffmpeg as a child process. hide_ffmpeg empties PATH and
 * points provisioning at a local server that lacks the archive, so any later attempt to obtain
 * ffmpeg fails and shows up as server requests. Tests that call it after a first thumbnail prove
 * that later answers need no ffmpeg.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/messages.h"
#include "fakes/http_file_server.h"
#include "ffmpeg/ffmpeg.h"
#include "files/thumbnails/thumbnail_cache.h"
#include "files/thumbnails/thumbnails.h"
#include "core/shared_states.h"
#include "platform/process.h"
#include "thumbnail_fixtures.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using testing::thumbs::EnvOverride;

class VideoThumbnail : public testing::thumbs::ThumbnailTest {
 protected:
  // Makes a media file with the machine's ffmpeg.
  void make_media(const fs::path& out, const std::vector<std::string>& arguments) {
    // Logging is kept quiet and -y lets ffmpeg overwrite the output; the output path goes last,
    // after the caller's arguments.
    SpawnOptions options{.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"}};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.argv.push_back(out.string());
    auto run = run_process(options);
    ASSERT_TRUE(run && run->status.success()) << (run ? run->err : run.error());
  }

  // A 2-second 320 x 180 test pattern in H.264, so a 160-pixel thumbnail keeps the 16:9 shape at
  // 160 x 90.
  void make_clip(const fs::path& out) {
    make_media(out, {"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=2", "-c:v",
                     "libx264", "-pix_fmt", "yuv420p", "-f", "mp4"});
  }

  // From here on no ffmpeg can be found and none can be downloaded.
  void hide_ffmpeg() {
    fs::create_directories(temp_ / "empty-path");
    server_.emplace();
    path_env_.emplace("PATH", (temp_ / "empty-path").string());
    // The archive path does not exist on the local server, so any download attempt reaches the
    // server and fails there.
    ready_.download_source = DownloadSource{server_->url("/missing/ffmpeg.tar.xz"), std::string(64, '0')};
  }

  FfmpegReady ready_;
  std::optional<testing::HttpFileServer> server_;
  std::optional<EnvOverride> path_env_;
};

TEST_F(VideoThumbnail, clip_gets_a_160_pixel_frame_in_the_video_folder) {
  const fs::path clip = temp_ / "clip.MP4";
  make_clip(clip);
  auto answer = make_video_thumbnail(shell_, ready_, clip.string(), grab_thumbnail_frame);
  ASSERT_TRUE(answer) << answer.error();

  auto stamp = read_file_stamp(clip.string());
  ASSERT_TRUE(stamp);
  // The cache name comes from the clip's path and its file stamp, so the upper-case .MP4 name and
  // the stamp both shape the expected path.
  const fs::path expected = video_thumbs() / (thumbnail_cache_key(clip.string(), *stamp) + ".jpg");
  EXPECT_EQ(*answer, expected.string());
  EXPECT_EQ(testing::thumbs::read_jpeg(expected).size, (ImageSize{160, 90}));
  // The shell must hold exactly one grant, for the new file, and the video folder must hold no
  // other file.
  EXPECT_EQ(shell_.allowed_files(), std::vector<fs::path>{expected});
  EXPECT_EQ(files_below(video_thumbs()), std::vector<fs::path>{expected});
}

TEST_F(VideoThumbnail, cached_frame_is_answered_without_ffmpeg) {
  const fs::path clip = temp_ / "clip.mkv";
  make_clip(clip);
  auto first = make_video_thumbnail(shell_, ready_, clip.string(), grab_thumbnail_frame);
  ASSERT_TRUE(first) << first.error();

  hide_ffmpeg();
  auto second = make_video_thumbnail(shell_, ready_, clip.string(), grab_thumbnail_frame);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, *first);
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(VideoThumbnail, unusable_cached_frame_is_made_again) {
  const fs::path clip = temp_ / "clip.mp4";
  make_clip(clip);
  auto first = make_video_thumbnail(shell_, ready_, clip.string(), grab_thumbnail_frame);
  ASSERT_TRUE(first) << first.error();
  // Overwriting the cached file with 64 bytes that are not a JPEG makes the second call produce
  // the frame again; the new answer must start with the JPEG start marker.
  testing::write_file(*first, std::string(64, 'x'));
  auto second = make_video_thumbnail(shell_, ready_, clip.string(), grab_thumbnail_frame);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(testing::read_file(*second).substr(0, 2), "\xFF\xD8");
}

TEST_F(VideoThumbnail, names_and_kinds_are_checked_before_any_work) {
  testing::write_file(temp_ / "song.mp3", "not checked");
  fs::create_directories(temp_ / "movie.mp4");
  const std::string not_found = bilingual("動画ファイルが見つかりません", "Video file not found");
  const std::string not_video = bilingual("動画ファイルではありません", "Not a video file");
  struct Case {
    const char* name;
    // Holds a reference to the local strings above, which outlive the array.
    const std::string& message;
  };
  ASSERT_EQ(::mkfifo((temp_ / "pipe.mp4").c_str(), 0600), 0);
  const Case cases[] = {{"song.mp3", not_video},
                        {"movie.mp4", not_found},
                        {"gone.mp4", not_found},
                        {"pipe.mp4", not_found}};
  // ffmpeg is hidden before the loop, so an empty request list afterwards proves that every
  // rejection came before any provisioning.
  hide_ffmpeg();
  for (const auto& c : cases) {
    auto answer = make_video_thumbnail(shell_, ready_, (temp_ / c.name).string(), grab_thumbnail_frame);
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.message) << c.name;
  }
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(VideoThumbnail, missing_ffmpeg_that_cannot_be_provisioned_is_reported) {
  testing::write_file(temp_ / "clip.mp4", "never read");
  hide_ffmpeg();
  auto answer = make_video_thumbnail(shell_, ready_, (temp_ / "clip.mp4").string(), grab_thumbnail_frame);
  ASSERT_FALSE(answer);
  const std::string prefix = bilingual("FFmpeg の準備に失敗しました", "Couldn't set up FFmpeg");
  EXPECT_TRUE(answer.error().starts_with(prefix + ": Failed to download FFmpeg: "))
      << answer.error();
  // Three requests to the server are expected before the failure, and the error keeps the download
  // text after the bilingual prefix.
  EXPECT_EQ(server_->requests().size(), 3u);
  EXPECT_TRUE(files_below(video_thumbs()).empty());
}

TEST_F(VideoThumbnail, failed_grab_answers_its_message_and_leaves_nothing) {
  testing::write_file(temp_ / "fake.mp4", "plain text, not a video\n");
  auto answer = make_video_thumbnail(shell_, ready_, (temp_ / "fake.mp4").string(), grab_thumbnail_frame);
  ASSERT_FALSE(answer);
  // ffmpeg's own message comes back in the error, and neither a cache file nor a grant is left
  // behind.
  EXPECT_NE(answer.error().find("Invalid data found when processing input"), std::string::npos)
      << answer.error();
  EXPECT_TRUE(files_below(video_thumbs()).empty());
  EXPECT_TRUE(shell_.allowed_files().empty());
}

TEST_F(VideoThumbnail, failed_grant_answers_the_shells_text) {
  const fs::path clip = temp_ / "clip.mp4";
  make_clip(clip);
  shell_.grant_failure = "scope refused";
  auto answer = make_video_thumbnail(shell_, ready_, clip.string(), grab_thumbnail_frame);
  ASSERT_FALSE(answer);
  // The shell's text is answered as it is, with no prefix.
  EXPECT_EQ(answer.error(), "scope refused");
}

}  // namespace
}  // namespace ardevo
