/*
 * Drives the thumbnail commands through the command table the way the app's callers would: each
 * request is JSON carrying a path, and each answer comes back as JSON text or as an error. The
 * fixture registers the commands in a call harness when it is built, so every call finds them. One
 * test builds its own registry and context instead, so that it can put in a shell whose grant
 * throws.
 */
#include <gtest/gtest.h>

#include "core/call_harness.h"
#include "core/messages.h"
#include "ffmpeg/ffmpeg.h"
#include "files/thumbnails/thumbnails.h"
#include "thumbnail_fixtures.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;

class ThumbnailCommands : public testing::thumbs::ThumbnailTest {
 protected:
  ThumbnailCommands() { register_thumbnail_commands(harness_.registry, grab_thumbnail_frame); }

  // When the command is missing, this flags the test as failed and still returns a named error, so
  // the checks that follow have an answer to report.
  Answer call(const std::string& command, const fs::path& path) {
    auto answer =
        harness_.call_json(command, nlohmann::json{{"path", path.string()}}.dump());
    EXPECT_TRUE(answer) << command << " is not in the table";
    return answer.value_or(Answer::error("not in the table"));
  }

  testing::CallHarness harness_;
};

TEST_F(ThumbnailCommands, answers_paths_and_previews_as_json) {
  const RgbImage image = testing::thumbs::solid_image({20, 10}, 1, 2, 3);
  testing::thumbs::write_png(temp_ / "album" / "a.png", image.size, 3, image.pixels);

  const Answer thumbnail = call("get_image_thumbnail", temp_ / "album" / "a.png");
  ASSERT_EQ(thumbnail.kind, Answer::Kind::json) << thumbnail.text;
  const auto path = nlohmann::json::parse(thumbnail.text);
  ASSERT_TRUE(path.is_string());
  EXPECT_TRUE(fs::exists(path.get<std::string>()));

  const Answer preview = call("get_folder_preview_image", temp_ / "album");
  ASSERT_EQ(preview.kind, Answer::Kind::json) << preview.text;
  const auto record = nlohmann::json::parse(preview.text);
  EXPECT_EQ(record["name"], "a.png");
  // The folder preview names the same cached file that the image thumbnail answered, so both calls
  // land on one cache entry.
  EXPECT_EQ(record["image"], path);

  // A folder that does not exist answers JSON null, not an error.
  const Answer empty = call("get_folder_preview_image", temp_ / "nothing-here");
  EXPECT_EQ(empty.text, "null");

  const Answer video = call("get_video_thumbnail", temp_ / "album" / "a.png");
  ASSERT_EQ(video.kind, Answer::Kind::error);
  EXPECT_EQ(video.text, bilingual("動画ファイルではありません", "Not a video file"));
}

// A shell whose grant throws stands for a task that ends abnormally.
class ThrowingShell : public testing::RecordingShell {
 public:
  std::expected<void, std::string> allow_file(const fs::path&) override {
    throw std::runtime_error("worker lost");
  }
};

TEST_F(ThumbnailCommands, abnormal_end_of_the_task_is_reported_with_its_own_prefix) {
  testing::write_file(temp_ / "x.txt", "x");
  // A separate registry and context are built here because the handler has to see the throwing
  // shell, not the harness's own.
  CommandRegistry registry;
  register_thumbnail_commands(registry, grab_thumbnail_frame);
  const auto* entry = registry.find("get_folder_preview_image");
  ASSERT_NE(entry, nullptr);
  ThrowingShell shell;
  SharedStates states;
  CommandContext context{shell, states, {"main", "main"}};
  CommandArgs args(*entry->spec, {std::string(temp_.str())}, {}, std::nullopt, false);
  auto result = entry->handler(args, context);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            bilingual("サムネイル生成タスクに失敗しました", "Thumbnail task failed") + ": worker lost");
}

}  // namespace
}  // namespace ardevo
