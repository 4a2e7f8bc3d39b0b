/*
 * Tests find_folder_preview, which answers a JSON object for the first browsable entry of a folder
 * or null when there is none. The object gives the entry's path, its name and an image that is a
 * thumbnail path, the file itself or null. Each test fills an "album" folder under the fixture's
 * temporary directory and asks through preview(). The shell fake records every granted file, and
 * tests check that the answered file or thumbnail is the only one allowed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "files/thumbnails/thumbnails.h"
#include "thumbnail_fixtures.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;

class FolderPreview : public testing::thumbs::ThumbnailTest {
 protected:
  // Made up front so every test can add files straight away.
  FolderPreview() { fs::create_directories(folder()); }

  fs::path folder() const { return temp_ / "album"; }

  // The content is always a 20x10 PNG, whatever extension the name carries.
  void add_image(std::string_view name) {
    const RgbImage image = testing::thumbs::solid_image({20, 10}, 1, 2, 3);
    testing::thumbs::write_png(folder() / name, image.size, 3, image.pixels);
  }
  // Seven bytes of text: never a decodable image.
  void add_file(std::string_view name) { testing::write_file(folder() / name, "content"); }

  // On failure the test is marked failed and the JSON string "failed" is answered, which is
  // neither null nor an object, so the checks that follow fail too.
  nlohmann::json preview(const fs::path& path) {
    auto answer = find_folder_preview(shell_, path.string());
    EXPECT_TRUE(answer) << answer.error();
    return answer.value_or(nlohmann::json("failed"));
  }
};

// a.mp4 sorts before b.jpg and wins although a video has no picture: its image is null and it is
// the only file granted.
TEST_F(FolderPreview, first_browsable_file_decides_not_the_first_image) {
  add_file("a.mp4");
  add_image("b.jpg");
  const auto answer = preview(folder());
  EXPECT_EQ(answer["path"], (folder() / "a.mp4").string());
  EXPECT_EQ(answer["name"], "a.mp4");
  EXPECT_TRUE(answer["image"].is_null());
  EXPECT_EQ(shell_.allowed_files(), std::vector<fs::path>{folder() / "a.mp4"});
}

// Natural order compares digit runs as numbers, so img9 comes before img10 even though plain byte
// order puts img10 first; the thumbnail sits in a bucket folder two levels below folder_thumbs()
// and keeps 20x10 because that already fits.
TEST_F(FolderPreview, natural_order_picks_img9_and_answers_its_thumbnail) {
  add_image("img10.jpg");
  add_image("img9.jpg");
  const auto answer = preview(folder());
  EXPECT_EQ(answer["name"], "img9.jpg");
  const fs::path image = answer["image"].get<std::string>();
  EXPECT_EQ(image.parent_path().parent_path(), folder_thumbs());
  EXPECT_EQ(testing::thumbs::read_jpeg(image).size, (ImageSize{20, 10}));
}

// The trailing "/" must not give a doubled separator in the answered path.
TEST_F(FolderPreview, folder_path_with_a_trailing_separator_is_joined_once) {
  add_file("a.txt");
  const auto answer = preview(folder().string() + "/");
  EXPECT_EQ(answer["path"], (folder() / "a.txt").string());
}

// Each case gets its own folder: a name starting with a dot is hidden, subfolders never count even
// when named like images and holding a photo, and executables, desktop.ini and Thumbs.db are not
// browsable.
TEST_F(FolderPreview, nothing_to_show_answers_null) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"hidden_only", {".cover.jpg"}, {}},
      {"folders_only", {}, {"sub.jpg", "inner"}},
      {"not_browsable", {"b.exe", "desktop.ini", "Thumbs.db"}, {}},
  };
  for (const auto& c : cases) {
    const fs::path dir = temp_ / c.name;
    fs::create_directories(dir);
    for (const auto& file : c.files) testing::write_file(dir / file, "x");
    for (const auto& sub : c.folders) {
      fs::create_directories(dir / sub);
      testing::write_file(dir / sub / "photo.jpg", "x");
    }
    EXPECT_TRUE(preview(dir).is_null()) << c.name;
  }
  // a.txt exists so that the last check names a real file: a file path, like a missing folder,
  // answers null instead of failing.
  add_file("a.txt");
  EXPECT_TRUE(preview(temp_ / "no-such-folder").is_null());
  EXPECT_TRUE(preview(folder() / "a.txt").is_null());
}

// notes.txt sorts first; text and zip files are browsable entries but carry no picture, even with
// a PNG further on.
TEST_F(FolderPreview, text_and_zip_files_are_shown_without_a_picture) {
  add_file("notes.txt");
  add_file("zeta.zip");
  add_image("zz.png");
  auto answer = preview(folder());
  EXPECT_EQ(answer["name"], "notes.txt");
  EXPECT_TRUE(answer["image"].is_null());
}

// HEIC gets no thumbnail, so the answered image is the file's own path and that file is the one
// granted.
TEST_F(FolderPreview, image_without_a_thumbnail_shows_the_file_itself) {
  add_file("photo.heic");
  auto answer = preview(folder());
  EXPECT_EQ(answer["image"], (folder() / "photo.heic").string());
  EXPECT_EQ(shell_.allowed_files(), std::vector<fs::path>{folder() / "photo.heic"});

  add_file("b.jpg");  // not a real JPEG: its thumbnail fails
  fs::remove(folder() / "photo.heic");
  answer = preview(folder());
  EXPECT_EQ(answer["image"], (folder() / "b.jpg").string());
}

TEST_F(FolderPreview, image_too_large_to_decode_keeps_the_tile_without_a_picture) {
  // Showing the file itself would make the page decode all its pixels, also
  // when the thumbnail fails for another reason first.
  struct Case {
    const char* name;
    void (*write)(const fs::path&);
    bool cache_creatable;
  };
  const Case cases[] = {
      {"a huge.png", testing::thumbs::write_png_over_the_memory_limit, true},
      {"a huge.png", testing::thumbs::write_png_over_the_memory_limit, false},
      {"a huge animation.webp",
       [](const fs::path& file) { testing::thumbs::write_animated_webp_headers(file, {10000, 10000}); }, true},
  };
  // b.heic sorts after every case's name, so the huge file is always the entry answered, never the
  // HEIC fallback.
  add_file("b.heic");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.cache_creatable ? "" : ", cache not creatable"));
    std::error_code ignored;
    // The cache folder is reset between cases so a blocked cache from one case does not carry
    // over; the error_code keeps a missing folder from throwing.
    fs::remove_all(temp_ / "cache", ignored);
    // A regular file in the cache folder's place: no folder can be made below it.
    if (!c.cache_creatable) testing::write_file(temp_ / "cache", "not a folder");
    c.write(folder() / c.name);
    auto answer = preview(folder());
    EXPECT_EQ(answer["name"], c.name);
    EXPECT_TRUE(answer["image"].is_null()) << answer["image"];
    // Removed so that the next case's file is again the first entry.
    fs::remove(folder() / c.name);
  }
}

// The HEIC fallback needs a grant, so a refused grant fails the whole call with the shell's own
// text; a video is answered without one, so the same refusal, still set, does not stop it.
TEST_F(FolderPreview, grant_failures_matter_only_for_the_image_fallback) {
  add_file("photo.heic");
  shell_.grant_failure = "scope refused";
  auto answer = find_folder_preview(shell_, folder().string());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "scope refused");

  fs::remove(folder() / "photo.heic");
  add_file("clip.mp4");
  EXPECT_EQ(preview(folder())["name"], "clip.mp4");
}

// The byte 0xFF is not valid UTF-8 and comes back as U+FFFD, encoded as EF BF BD.
TEST_F(FolderPreview, names_that_are_not_utf8_are_answered_with_replacement) {
  add_file("a\xff.mp3");
  const auto answer = preview(folder());
  EXPECT_EQ(answer["name"], "a\xEF\xBF\xBD.mp3");
}

// a-folder.mp3 sorts first but is a link to a folder and is skipped; b-link.mp3 links to a file
// and is answered under the link's own name.
TEST_F(FolderPreview, link_to_a_folder_is_skipped_and_a_link_to_a_file_counts) {
  fs::create_directories(temp_ / "elsewhere" / "inner");
  testing::write_file(temp_ / "elsewhere" / "song.mp3", "x");
  fs::create_directory_symlink(temp_ / "elsewhere" / "inner", folder() / "a-folder.mp3");
  fs::create_symlink(temp_ / "elsewhere" / "song.mp3", folder() / "b-link.mp3");
  EXPECT_EQ(preview(folder())["name"], "b-link.mp3");
}

}  // namespace
}  // namespace ardevo
