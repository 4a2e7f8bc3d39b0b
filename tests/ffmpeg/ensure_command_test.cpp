/*
 * Tests the "ensure_ffmpeg" command as it is called through the harness's JSON entry point, with
 * PATH and the data folder isolated by the fixture and the build archive served by a local HTTP
 * file server. The fixture points the shared ffmpeg_ready state at the server's archive path and
 * registers the ffmpeg commands. Each test then checks the answer, the ready flag read under its
 * lock, the server's request log and the recorded progress events.
 */
#include <gtest/gtest.h>

#include "core/call_harness.h"
#include "core/messages.h"
#include "fakes/http_file_server.h"
#include "ffmpeg/ffmpeg.h"
#include "isolated_tools.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;

constexpr const char* ARCHIVE_PATH = "/ffmpeg-build.tar.xz";

class EnsureFfmpegCommand : public testing::IsolatedTools {
 protected:
  EnsureFfmpegCommand() {
    // The pin starts as the digest of an empty body, and serve_archive replaces it with the digest
    // of whatever it serves.
    harness_.states.ffmpeg_ready.download_source = DownloadSource{server_.url(ARCHIVE_PATH), testing::sha256_hex("")};
    register_ffmpeg_commands(harness_.registry);
  }

  // Serves `body` as the build archive, pinned to its digest.
  void serve_archive(const std::string& body) {
    server_.serve(ARCHIVE_PATH, {.body = body});
    harness_.states.ffmpeg_ready.download_source->sha256 = testing::sha256_hex(body);
  }

  // A command missing from the registry fails the test here, but an error answer is still returned
  // so the caller's checks can run.
  Answer call() {
    auto answer = harness_.call_json("ensure_ffmpeg", "{}");
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(Answer::error("not in the table"));
  }

  bool ready() {
    // The flag belongs to shared state and is read only under that state's own lock.
    std::scoped_lock guard(harness_.states.ffmpeg_ready.lock);
    return harness_.states.ffmpeg_ready.ready;
  }

  testing::HttpFileServer server_;
  testing::CallHarness harness_;
};

TEST_F(EnsureFfmpegCommand, ffmpeg_already_on_path_answers_null_without_download_or_event) {
  testing::write_fake_tool(path_bin() / "ffmpeg");
  auto answer = call();
  EXPECT_EQ(answer.kind, Answer::Kind::json);
  EXPECT_EQ(answer.text, "null");
  EXPECT_TRUE(ready());
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(testing::recorded_progress().empty());
}

TEST_F(EnsureFfmpegCommand, ffmpeg_removed_after_success_is_provisioned_again) {
  serve_archive(testing::make_build_archive());
  auto first = call();
  ASSERT_EQ(first.kind, Answer::Kind::json) << first.text;
  EXPECT_TRUE(ready());
  EXPECT_EQ(server_.requests().size(), 1u);

  // Removing only the unpacked binary is enough to make the next call download again, although the
  // first call left the flag true.
  fs::remove(runtime_dir() / "ffmpeg");
  testing::clear_progress();
  auto second = call();
  ASSERT_EQ(second.kind, Answer::Kind::json) << second.text;
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(testing::recorded_phases().front(), "download");
  EXPECT_EQ(testing::recorded_phases().back(), "done");
}

TEST_F(EnsureFfmpegCommand, failed_provisioning_is_wrapped_and_leaves_the_flag_false) {
  serve_archive("not an archive");
  auto answer = harness_.call_json("ensure_ffmpeg", "{}");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->kind, Answer::Kind::error);
  // The answer is this bilingual prefix, then ": ", then the unpacker's own text unchanged.
  const std::string prefix = bilingual("FFmpeg の準備に失敗しました", "Couldn't set up FFmpeg");
  EXPECT_EQ(answer->text, prefix + ": Failed to read TAR archive: Unrecognized archive format")
      << answer->text;
  EXPECT_FALSE(ready());
}

}  // namespace
}  // namespace ardevo
