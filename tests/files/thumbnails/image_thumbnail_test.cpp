/*
 * Tests make_image_thumbnail, which turns a JPEG, PNG, WebP or GIF into a JPEG fitted within
 * 320x320 and answers its path. The JPEG goes in a bucket folder under folder_thumbs(), named by
 * the source path's cache key and file stamp, and is granted to the shell fake. Refusals come back
 * as texts in both languages, which the tests build with message() and compare exactly or by
 * prefix. Several tests put a regular file where the cache folder belongs so that creating it
 * fails, and the size refusal is checked to come before every other refusal.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "core/messages.h"
#include "files/thumbnails/thumbnail_cache.h"
#include "files/thumbnails/thumbnails.h"
#include "thumbnail_fixtures.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
using testing::thumbs::ThumbnailTest;

// Expected texts are built with bilingual so that they hold both languages in its layout.
std::string message(const char* japanese, const char* english) {
  return bilingual(japanese, english);
}

// NOT_FOUND is answered for a missing file, a folder and a pipe; NO_THUMBNAILS for a name outside
// the accepted extensions.
const std::string NOT_FOUND = message("画像ファイルが見つかりません", "Image file not found");
const std::string NO_THUMBNAILS =
    message("この画像形式のサムネイルは作れません", "This image format can't be thumbnailed");

// Every channel of every pixel within `tolerance` of the colour.
void expect_colour(const RgbImage& image, int r, int g, int b, int tolerance = 6) {
  // Steps over RGB triples; ASSERT_NEAR returns from this helper at the first channel out of
  // range, so one bad image reports a single pixel.
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
    ASSERT_NEAR(image.pixels[i], r, tolerance) << "pixel " << i / 3;
    ASSERT_NEAR(image.pixels[i + 1], g, tolerance) << "pixel " << i / 3;
    ASSERT_NEAR(image.pixels[i + 2], b, tolerance) << "pixel " << i / 3;
  }
}

class ImageThumbnail : public ThumbnailTest {
 protected:
  // On failure the test is marked failed and an empty path is answered, which then fails to read.
  std::string thumbnail_of(const fs::path& source) {
    auto answer = make_image_thumbnail(shell_, source.string());
    EXPECT_TRUE(answer) << answer.error();
    return answer.value_or("");
  }
};

// 4000x3000 fits as 320x240. The path is rebuilt from the bucket of the source path and the key of
// its path and stamp, and that one file must be both the grant and the cache's only content.
TEST_F(ImageThumbnail, large_jpeg_becomes_a_baseline_quality_82_jpeg_in_its_bucket) {
  const fs::path photo = temp_ / "photos" / "big.jpg";
  testing::thumbs::write_jpeg(photo, testing::thumbs::solid_image({4000, 3000}, 200, 40, 40));

  const std::string answer = thumbnail_of(photo);
  auto stamp = read_file_stamp(photo.string());
  ASSERT_TRUE(stamp);
  const fs::path expected = folder_thumbs() / thumbnail_bucket_name(photo.string()) /
                            (thumbnail_cache_key(photo.string(), *stamp) + ".jpg");
  EXPECT_EQ(answer, expected.string());

  const RgbImage thumbnail = testing::thumbs::read_jpeg(answer);
  EXPECT_EQ(thumbnail.size, (ImageSize{320, 240}));
  expect_colour(thumbnail, 200, 40, 40);
  const auto traits = testing::thumbs::jpeg_traits(answer);
  EXPECT_TRUE(traits.baseline);
  // 16 scaled by the 36 % that quality 82 gives.
  EXPECT_EQ(traits.first_luma_quantizer, 6);
  EXPECT_EQ(shell_.allowed_files(), std::vector<fs::path>{expected});
  // Only the finished file is left in the cache.
  EXPECT_EQ(files_below(folder_thumbs()), std::vector<fs::path>{expected});
}

TEST_F(ImageThumbnail, scaled_jpeg_decoding_still_averages_the_whole_area) {
  // A one-pixel checkerboard averages to mid grey; sampling single pixels
  // would give black or white.
  const fs::path photo = temp_ / "checker.jpg";
  // 2560x1920 is exactly eight times 320x240, and quality 100 keeps the one-pixel pattern in the
  // source.
  testing::thumbs::write_jpeg(photo, testing::thumbs::checkerboard({2560, 1920}), 100);
  const RgbImage thumbnail = testing::thumbs::read_jpeg(thumbnail_of(photo));
  EXPECT_EQ(thumbnail.size, (ImageSize{320, 240}));
  expect_colour(thumbnail, 128, 128, 128, 16);
}

TEST_F(ImageThumbnail, sizes_follow_the_fit_rule_for_every_format) {
  struct Case {
    const char* name;
    ImageSize source;
    ImageSize expected;
  };
  // 400x1600 fits as 80x320; 50x40 already fits and is kept; the tolerance of 8 absorbs JPEG loss
  // on both sides.
  const Case cases[] = {
      {"wide.png", {1000, 10}, {320, 3}},
      {"square.png", {321, 321}, {320, 320}},
      {"fits.png", {320, 320}, {320, 320}},
      {"small.webp", {50, 40}, {50, 40}},
      {"tall.webp", {400, 1600}, {80, 320}},
      {"odd.jpg", {333, 320}, {320, 308}},
  };
  for (const auto& c : cases) {
    const fs::path file = temp_ / c.name;
    const RgbImage image = testing::thumbs::solid_image(c.source, 10, 120, 230);
    if (file.extension() == ".png") {
      testing::thumbs::write_png(file, c.source, 3, image.pixels);
    } else if (file.extension() == ".webp") {
      testing::thumbs::write_webp(file, image);
    } else {
      testing::thumbs::write_jpeg(file, image);
    }
    const RgbImage thumbnail = testing::thumbs::read_jpeg(thumbnail_of(file));
    EXPECT_EQ(thumbnail.size, c.expected) << c.name;
    expect_colour(thumbnail, 10, 120, 230, 8);
  }
}

TEST_F(ImageThumbnail, transparent_png_keeps_the_stored_colour) {
  std::vector<std::uint8_t> pixels;
  // Every pixel has alpha 0: the colour stored under it must survive, not be blended away.
  for (int i = 0; i < 40 * 30; ++i) pixels.insert(pixels.end(), {30, 200, 60, 0});
  const fs::path file = temp_ / "clear.png";
  testing::thumbs::write_png(file, {40, 30}, 4, pixels);
  expect_colour(testing::thumbs::read_jpeg(thumbnail_of(file)), 30, 200, 60);
}

TEST_F(ImageThumbnail, palette_png_with_transparency_and_grey_png_become_rgb) {
  // Palette: opaque blue, and green marked fully transparent in tRNS.
  const std::vector<std::uint8_t> palette = {0, 0, 255, 255, 0, 255, 0, 0};
  // The first 50 rows use entry 0 (blue), the rest entry 1 (green); 400x100 fits as 320x80, so row
  // 10 lies in the blue half and row 70 in the green.
  std::vector<std::uint8_t> indices(400 * 100, 1);
  std::fill(indices.begin(), indices.begin() + 400 * 50, 0);
  testing::thumbs::write_palette_png(temp_ / "palette.png", {400, 100}, palette, indices);
  const RgbImage thumbnail = testing::thumbs::read_jpeg(thumbnail_of(temp_ / "palette.png"));
  ASSERT_EQ(thumbnail.size, (ImageSize{320, 80}));
  auto channel = [&](int x, int y, int c) {
    return static_cast<int>(thumbnail.pixels[(static_cast<std::size_t>(y) * 320 + x) * 3 + c]);
  };
  EXPECT_NEAR(channel(100, 10, 2), 255, 8);  // blue rows
  EXPECT_NEAR(channel(100, 70, 1), 255, 8);  // the transparent entry's stored green

  testing::thumbs::write_grey_png(temp_ / "grey.png", {30, 20}, 77);
  expect_colour(testing::thumbs::read_jpeg(thumbnail_of(temp_ / "grey.png")), 77, 77, 77, 3);
}

TEST_F(ImageThumbnail, gif_gives_its_first_frame_on_a_black_canvas) {
  // Frame 1: blue in the right half; frame 2 (all green) must not show.
  const fs::path file = temp_ / "anim.gif";
  testing::thumbs::write_gif(file, {64, 32}, {32, 0}, {32, 32}, 2, std::nullopt);
  const RgbImage thumbnail = testing::thumbs::read_jpeg(thumbnail_of(file));
  // 64x32 already fits and is not scaled: x=8 lies outside the first frame and stays black, x=56
  // lies in its blue half.
  ASSERT_EQ(thumbnail.size, (ImageSize{64, 32}));
  auto pixel = [&](int x, int y) {
    const std::uint8_t* p = &thumbnail.pixels[(static_cast<std::size_t>(y) * 64 + x) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(pixel(8, 16)[c], 0, 8);
    EXPECT_NEAR(pixel(56, 16)[c], (std::vector<int>{0, 0, 255})[c], 8);
  }
}

// Every pixel of the frame is transparent here, so only the black canvas shows.
TEST_F(ImageThumbnail, transparent_gif_pixels_are_black) {
  const fs::path file = temp_ / "clear.gif";
  testing::thumbs::write_gif(file, {16, 16}, {0, 0}, {16, 16}, 0, 0);
  expect_colour(testing::thumbs::read_jpeg(thumbnail_of(file)), 0, 0, 0);
}

// PNG content under a .jpg name is decoded as PNG; 500x250 fits as 320x160.
TEST_F(ImageThumbnail, content_decides_over_the_extension) {
  const fs::path file = temp_ / "really-a-png.jpg";
  const RgbImage image = testing::thumbs::solid_image({500, 250}, 250, 250, 0);
  testing::thumbs::write_png(file, image.size, 3, image.pixels);
  const RgbImage thumbnail = testing::thumbs::read_jpeg(thumbnail_of(file));
  EXPECT_EQ(thumbnail.size, (ImageSize{320, 160}));
  expect_colour(thumbnail, 250, 250, 0);
}

TEST_F(ImageThumbnail, unreadable_content_fails_and_leaves_no_file) {
  struct Case {
    const char* name;
    std::string content;
  };
  // Text under each accepted extension, a PNG cut right after its IHDR chunk type, and an empty
  // file: all fail with the read prefix and leave neither a cache file nor a grant.
  const Case cases[] = {
      {"notes.png", "this is only text\n"},
      {"notes.jpg", "this is only text\n"},
      {"notes.gif", "this is only text\n"},
      {"notes.webp", "this is only text\n"},
      {"truncated.png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"},
      {"empty.png", ""},
  };
  const std::string prefix = message("画像を読み込めません", "Couldn't read the image") + ": ";
  for (const auto& c : cases) {
    testing::write_file(temp_ / c.name, c.content);
    auto answer = make_image_thumbnail(shell_, (temp_ / c.name).string());
    ASSERT_FALSE(answer) << c.name;
    EXPECT_TRUE(answer.error().starts_with(prefix)) << c.name << ": " << answer.error();
  }
  EXPECT_TRUE(files_below(folder_thumbs()).empty());
  EXPECT_TRUE(shell_.allowed_files().empty());
}

TEST_F(ImageThumbnail, truncated_files_of_every_format_fail_cleanly_or_give_a_jpeg) {
  const RgbImage image = testing::thumbs::checkerboard({40, 30});
  testing::thumbs::write_jpeg(temp_ / "whole.jpg", image);
  testing::thumbs::write_png(temp_ / "whole.png", image.size, 3, image.pixels);
  testing::thumbs::write_webp(temp_ / "whole.webp", image);
  testing::thumbs::write_gif(temp_ / "whole.gif", {40, 30}, {5, 5}, {20, 10}, 2, std::nullopt);
  const std::string prefix = message("画像を読み込めません", "Couldn't read the image") + ": ";
  for (const char* extension : {".jpg", ".png", ".webp", ".gif"}) {
    const std::string whole = testing::read_file(temp_ / ("whole" + std::string(extension)));
    // Lengths step by 5 from 0; each cut either gives a JPEG, checked by its FF D8 start, or the
    // read refusal, never another error.
    for (std::size_t length = 0; length < whole.size(); length += 5) {
      const fs::path cut = temp_ / ("cut" + std::to_string(length) + extension);
      testing::write_file(cut, whole.substr(0, length));
      auto answer = make_image_thumbnail(shell_, cut.string());
      if (answer) {
        EXPECT_EQ(testing::read_file(*answer).substr(0, 2), "\xFF\xD8") << cut;
      } else {
        EXPECT_TRUE(answer.error().starts_with(prefix)) << cut << ": " << answer.error();
      }
    }
  }
}

TEST_F(ImageThumbnail, only_four_extensions_in_any_case_are_accepted) {
  struct Case {
    const char* name;
    bool accepted;
  };
  // Case does not matter; ".jpg" alone is a hidden name with no extension, "dot." has an empty
  // one, and in "i.jpg.txt" only the last extension counts.
  const Case cases[] = {
      {"Photo.JPG", true}, {"a.JpEg", true},     {"b.WEBP", true},   {"c.Png", true},
      {"d.gif", true},     {".jpg", false},      {"dot.", false},    {"noext", false},
      {"e.heic", false},   {"f.avif", false},    {"g.svg", false},   {"h.bmp", false},
      {"i.jpg.txt", false},
  };
  const RgbImage image = testing::thumbs::solid_image({8, 8}, 1, 2, 3);
  for (const auto& c : cases) {
    const fs::path file = temp_ / c.name;
    // A valid PNG under every name: only the name decides here.
    testing::thumbs::write_png(file, image.size, 3, image.pixels);
    auto answer = make_image_thumbnail(shell_, file.string());
    if (c.accepted) {
      EXPECT_TRUE(answer) << c.name << ": " << answer.error();
    } else {
      ASSERT_FALSE(answer) << c.name;
      EXPECT_EQ(answer.error(), NO_THUMBNAILS) << c.name;
    }
  }
}

TEST_F(ImageThumbnail, missing_file_folder_and_pipe_are_not_found) {
  fs::create_directories(temp_ / "x.jpg");
  // A folder and a FIFO named like JPEGs are not regular files and answer the same NOT_FOUND as a
  // missing file.
  ASSERT_EQ(::mkfifo((temp_ / "pipe.jpg").c_str(), 0600), 0);
  for (const char* name : {"missing.jpg", "x.jpg", "pipe.jpg"}) {
    auto answer = make_image_thumbnail(shell_, (temp_ / name).string());
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), NOT_FOUND) << name;
  }
}

TEST_F(ImageThumbnail, unchanged_file_reuses_its_thumbnail_and_a_saved_one_gets_a_new_name) {
  const fs::path file = temp_ / "p.jpg";
  testing::thumbs::write_jpeg(file, testing::thumbs::solid_image({400, 400}, 9, 9, 9));
  // The stamp, and with it the cache name, follows the modification time: the same time reuses the
  // file without rewriting it, a new time gives a new name in the same bucket and leaves the old
  // thumbnail.
  testing::thumbs::set_modified(file, 1700000000);
  const std::string first = thumbnail_of(file);
  const auto first_written = fs::last_write_time(first);
  EXPECT_EQ(thumbnail_of(file), first);
  EXPECT_EQ(fs::last_write_time(first), first_written);

  testing::thumbs::set_modified(file, 1700000100);
  const std::string second = thumbnail_of(file);
  EXPECT_NE(second, first);
  EXPECT_EQ(fs::path(second).parent_path(), fs::path(first).parent_path());
  EXPECT_TRUE(fs::exists(first)) << "old thumbnails stay";
}

TEST_F(ImageThumbnail, cached_file_of_64_bytes_is_replaced_and_65_bytes_is_reused) {
  const fs::path file = temp_ / "p.png";
  const RgbImage image = testing::thumbs::solid_image({16, 16}, 5, 5, 5);
  testing::thumbs::write_png(file, image.size, 3, image.pixels);
  const std::string target = thumbnail_of(file);

  // 64 bytes counts as a broken thumbnail and is rewritten as a JPEG; 65 bytes is taken as
  // finished and kept unchanged.
  testing::write_file(target, std::string(64, 'x'));
  EXPECT_EQ(thumbnail_of(file), target);
  EXPECT_EQ(testing::read_file(target).substr(0, 2), "\xFF\xD8");

  testing::write_file(target, std::string(65, 'x'));
  EXPECT_EQ(thumbnail_of(file), target);
  EXPECT_EQ(testing::read_file(target), std::string(65, 'x'));

  fs::remove(target);
  // A folder in the thumbnail's place is replaced by a regular file.
  fs::create_directories(fs::path(target) / "inner");
  EXPECT_EQ(thumbnail_of(file), target);
  EXPECT_TRUE(fs::is_regular_file(target));
}

TEST_F(ImageThumbnail, failed_grant_answers_the_shells_text) {
  const fs::path file = temp_ / "p.png";
  const RgbImage image = testing::thumbs::solid_image({16, 16}, 5, 5, 5);
  testing::thumbs::write_png(file, image.size, 3, image.pixels);
  // The shell's refusal text is answered unchanged.
  shell_.grant_failure = "asset scope refused";
  auto answer = make_image_thumbnail(shell_, file.string());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "asset scope refused");
}

TEST_F(ImageThumbnail, cache_folder_that_cannot_be_created_is_reported) {
  const fs::path file = temp_ / "p.png";
  const RgbImage image = testing::thumbs::solid_image({16, 16}, 5, 5, 5);
  testing::thumbs::write_png(file, image.size, 3, image.pixels);
  // A regular file where the cache folder belongs makes creating the folder fail, reported with
  // the cache prefix.
  testing::write_file(temp_ / "cache", "a file where the cache folder should be");
  auto answer = make_image_thumbnail(shell_, file.string());
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with(
      message("キャッシュフォルダを作成できません", "Couldn't create the cache folder") + ": "))
      << answer.error();
}

TEST_F(ImageThumbnail, image_over_the_pixel_memory_limit_is_refused) {
  const fs::path file = temp_ / "huge.png";
  testing::thumbs::write_png_over_the_memory_limit(file);
  auto answer = make_image_thumbnail(shell_, file.string());
  ASSERT_FALSE(answer);
  // The file browser's page knows this refusal by its exact text in both
  // languages (web/src/main/browser/item-rules.js) and keeps the item's icon.
  EXPECT_EQ(answer.error(), message("画像を読み込めません", "Couldn't read the image") +
                                ": the image is too large to decode (over 512 MiB of pixels)");
}

TEST_F(ImageThumbnail, size_refusal_is_told_before_any_other_refusal) {
  // The page shows the file itself after any other refusal, so an image too
  // large to decode must be refused as such whatever else is wrong with it.
  // Under the same conditions an image that fits keeps its own refusal.
  namespace thumbs = testing::thumbs;
  const std::string read_prefix = message("画像を読み込めません", "Couldn't read the image") + ": ";
  const std::string too_large = read_prefix + "the image is too large to decode (over 512 MiB of pixels)";
  const std::string cache_prefix =
      message("キャッシュフォルダを作成できません", "Couldn't create the cache folder") + ": ";
  const std::string animated = read_prefix + "animated WebP images are not supported";
  auto small_png = [](const fs::path& file) {
    const RgbImage image = thumbs::solid_image({8, 8}, 1, 2, 3);
    thumbs::write_png(file, image.size, 3, image.pixels);
  };
  enum class Condition { none, cache_not_creatable };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> write;
    Condition condition;
    std::string expected;  // the whole text, or its start when it ends in ": "
  };
  // Each huge image gives the size refusal whether the cache can be made, the name is one without
  // thumbnails, the WebP is animated or the GIF is cut; each small image keeps its own refusal.
  const Case cases[] = {
      {"huge.png", thumbs::write_png_over_the_memory_limit, Condition::none, too_large},
      {"huge.png", thumbs::write_png_over_the_memory_limit, Condition::cache_not_creatable, too_large},
      {"huge scan.jpg", [](const fs::path& f) { thumbs::write_progressive_grey_jpeg(f, 16400); },
       Condition::cache_not_creatable, too_large},
      // A name without thumbnails does not hide the size of what it holds.
      {"huge png.heic", thumbs::write_png_over_the_memory_limit, Condition::none, too_large},
      // 10000 x 10000 is decoded onto two canvases of four bytes a pixel.
      {"huge animation.webp", [](const fs::path& f) { thumbs::write_animated_webp_headers(f, {10000, 10000}); },
       Condition::none, too_large},
      {"huge animation.webp", [](const fs::path& f) { thumbs::write_animated_webp_headers(f, {10000, 10000}); },
       Condition::cache_not_creatable, too_large},
      {"huge cut.gif", [](const fs::path& f) { thumbs::write_gif_cut_after_its_screen(f, {20000, 20000}); },
       Condition::none, too_large},
      {"small.png", small_png, Condition::cache_not_creatable, cache_prefix},
      {"small png.heic", small_png, Condition::none, NO_THUMBNAILS},
      {"small animation.webp", [](const fs::path& f) { thumbs::write_animated_webp_headers(f, {100, 100}); },
       Condition::none, animated},
      {"small cut.gif", [](const fs::path& f) { thumbs::write_gif_cut_after_its_screen(f, {100, 100}); },
       Condition::none, read_prefix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.condition == Condition::none ? "" : ", cache not creatable"));
    std::error_code ignored;
    fs::remove_all(temp_ / "cache", ignored);
    // A regular file where the cache folder belongs: creating folders below
    // it fails for every user, root included (a read-only or full disk alike
    // refuses the bucket folder).
    if (c.condition == Condition::cache_not_creatable) {
      testing::write_file(temp_ / "cache", "a file where the cache folder should be");
    }
    const fs::path file = temp_ / c.name;
    c.write(file);
    auto answer = make_image_thumbnail(shell_, file.string());
    ASSERT_FALSE(answer);
    // Prefix-only expectations must also not end with the size refusal, so a small image is never
    // mistaken for a huge one.
    if (c.expected.ends_with(": ")) {
      EXPECT_TRUE(answer.error().starts_with(c.expected)) << answer.error();
      EXPECT_FALSE(answer.error().ends_with("(over 512 MiB of pixels)")) << answer.error();
    } else {
      EXPECT_EQ(answer.error(), c.expected);
    }
  }
  // No case grants any file.
  EXPECT_TRUE(shell_.allowed_files().empty());
}

}  // namespace
}  // namespace ardevo
