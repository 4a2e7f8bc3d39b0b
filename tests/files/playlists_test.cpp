/*
 * Tests list_folder_media and playlist_to_json, which build a playlist of one media kind from the
 * folder of a given path, plus the options and answers of the media file picker. Files or folders
 * that don't exist fail with fixed English messages. The picker is driven through RecordingShell,
 * which answers each dialog with a preset path and records every dialog it opens.
 */
#include "files/playlists.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/recording_shell.h"
#include "files/media_picker.h"
#include "test_support.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using testing::RecordingShell;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> names_of(const std::vector<PlaylistItem>& items) {
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(item.name);
  return names;
}

// The folder disc.mp3, anything inside sub, the broken link and the extension-less names must not
// appear. ".hidden.ogg" is listed and comes first.
TEST(FolderPlaylists, lists_the_kind_directly_in_the_folder_in_natural_order) {
  TempDir dir;
  for (const char* name : {"Track 10.mp3", "Track 2.mp3", "A.MP3", "b.Mp3", ".mp3", "notes.",
                           "cover.mp3.txt", ".hidden.ogg", "photo.jpg", "drawing.svg"}) {
    write_file(dir / name, "x");
  }
  fs::create_directory(dir / "disc.mp3");
  fs::create_directory(dir / "sub");
  write_file(dir / "sub" / "deep.mp3", "x");
  fs::create_symlink(dir / "A.MP3", dir / "link.mp3");
  fs::create_symlink(dir / "missing.mp3", dir / "broken.mp3");

  const std::vector<std::string> audio = {".hidden.ogg", "A.MP3", "b.Mp3", "link.mp3", "Track 2.mp3",
                                          "Track 10.mp3"};
  // The folder itself, a file in it and a missing file in it all give the same list, so a path
  // that isn't a folder stands for its parent.
  for (const auto& path : std::vector<std::string>{dir.str(), dir.str() + "/Track 2.mp3", dir.str() + "/not-there.mp3"}) {
    const auto items = list_folder_media(path, MediaKind::audio);
    ASSERT_TRUE(items) << path << ": " << items.error();
    EXPECT_EQ(names_of(*items), audio) << path;
  }
  const auto images = list_folder_media(dir.str() + "/photo.jpg", MediaKind::image);
  ASSERT_TRUE(images);
  EXPECT_EQ(names_of(*images), (std::vector<std::string>{"drawing.svg", "photo.jpg"}));
  EXPECT_EQ((*images)[1].path, dir.str() + "/photo.jpg");

  // With durations requested, every item has a "duration" key set to null. Without them, the key
  // is left out entirely.
  const auto json = playlist_to_json(*list_folder_media(dir.str(), MediaKind::audio), true);
  for (const auto& item : json) EXPECT_TRUE(item.contains("duration") && item["duration"].is_null());
  EXPECT_FALSE(playlist_to_json(*images, false)[0].contains("duration"));

  TempDir empty;
  // An empty folder succeeds with an empty list rather than failing.
  EXPECT_TRUE(list_folder_media(empty.str(), MediaKind::audio)->empty());
}

TEST(FolderPlaylists, paths_without_a_folder_fail) {
  // A path with no folder part, or an empty one, fails differently from a path whose folder
  // doesn't exist.
  EXPECT_EQ(list_folder_media("song.mp3", MediaKind::audio).error(), "Couldn't determine the folder");
  EXPECT_EQ(list_folder_media("", MediaKind::audio).error(), "Couldn't determine the folder");
  EXPECT_EQ(list_folder_media("/no/such/folder/song.mp3", MediaKind::image).error(), "Folder not found");
}

TEST(MediaPicker, offers_four_filters_and_answers_the_choice) {
  const auto options = media_picker_options();
  EXPECT_EQ(options.title, "Open video / audio / image");
  ASSERT_EQ(options.filters.size(), 4u);
  EXPECT_EQ(options.filters[0].name, "Media");
  // 32 is the three other lists together: 9 images, 9 audio and 14 video.
  EXPECT_EQ(options.filters[0].extensions.size(), 32u);
  EXPECT_EQ(options.filters[0].extensions.front(), "mp4");
  EXPECT_EQ(options.filters[1].name, "Images");
  EXPECT_EQ(options.filters[1].extensions,
            (std::vector<std::string>{"jpg", "jpeg", "png", "webp", "gif", "svg", "heic", "heif", "avif"}));
  EXPECT_EQ(options.filters[2].name, "Audio");
  EXPECT_EQ(options.filters[2].extensions.size(), 9u);
  EXPECT_EQ(options.filters[3].name, "Video");
  EXPECT_EQ(options.filters[3].extensions.size(), 14u);

  RecordingShell shell;
  // Cancelling succeeds with an empty optional, which callers can tell apart from an error.
  shell.set_pick_answer(std::nullopt);
  const auto cancelled = pick_media_file(shell, "main");
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(cancelled->has_value());
  shell.set_pick_answer(fs::path("/home/u/clip.MP4"));
  const auto chosen = pick_media_file(shell, "main");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->value_or(""), "/home/u/clip.MP4");
  // A relative answer is refused, since the result must be an absolute path.
  shell.set_pick_answer(fs::path("relative.mp4"));
  EXPECT_EQ(pick_media_file(shell, "main").error(), "Couldn't resolve the selected file path");
  // Each of the three calls opened one dialog.
  EXPECT_EQ(shell.dialogs().size(), 3u);
}

}  // namespace
}  // namespace ardevo
