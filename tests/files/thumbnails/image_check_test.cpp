/*
 * Tests check_image_decodes and check_png_decodes, which read an image through and answer its
 * size. check_file sniffs up to 16 leading bytes with format_from_signature, rewinds, then runs
 * the check for that format. Whole files of each format must pass with their size, and the same
 * files cut at three lengths must fail. A one-bit palette PNG that decode_png refuses for its
 * memory still passes the check.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/thumbnails/image_decode.h"
#include "files/test_support.h"
#include "thumbnail_fixtures.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace thumbs = testing::thumbs;

// Deleter for std::unique_ptr, so each opened file is closed on every return and throw.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A PNG written row by row through libpng's own writer, each row a pattern of
// its index, so that sizes beyond what a whole-image buffer could hold are
// cheap to make.
void write_png_rows(const fs::path& path, std::uint32_t width, std::uint32_t height, int depth,
                    int colour, bool interlaced) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) throw std::runtime_error("cannot create " + path.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports write errors by jumping back here; the write structs are freed before the
  // exception leaves.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png write failed");
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, width, height, depth, colour,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    png_set_PLTE(png, info, palette, 2);
  }
  png_write_info(png, info);
  // Answers 7 for Adam7 and 1 otherwise; with interlace handling on, every pass is fed all rows
  // and libpng keeps the pixels that pass needs.
  const int passes = png_set_interlace_handling(png);
  std::vector<png_byte> row(png_get_rowbytes(png, info));
  for (int pass = 0; pass < passes; ++pass) {
    for (std::uint32_t y = 0; y < height; ++y) {
      // Every byte of row y is y*7 truncated to a byte, so rows differ yet each row compresses to
      // almost nothing.
      std::fill(row.begin(), row.end(), static_cast<png_byte>(y * 7));
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

// Throwing when the file cannot be opened stops the test as an error rather than passing it off as
// a failed check.
std::expected<ImageSize, std::string> check_file(const fs::path& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) throw std::runtime_error("cannot open " + path.string());
  std::uint8_t head[16] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file.get());
  // Only the bytes actually read go into the span, so a file shorter than 16 bytes is sniffed by
  // what it has.
  const auto format = format_from_signature(std::span<const std::uint8_t>(head, got));
  if (!format) return std::unexpected(std::string("no signature"));
  // Back to the start so the check reads the file from its signature.
  std::rewind(file.get());
  return check_image_decodes(file.get(), *format);
}

void cut_to(const fs::path& path, std::uintmax_t size) { fs::resize_file(path, size); }

TEST(ImageCheck, whole_images_pass_with_their_size_and_cut_ones_fail) {
  testing::TempDir temp;
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> write;
    ImageSize size;
  } cases[] = {
      {"photo.jpg", [](const fs::path& p) { thumbs::write_jpeg(p, thumbs::checkerboard({301, 203})); },
       {301, 203}},
      {"photo.webp", [](const fs::path& p) { thumbs::write_webp(p, thumbs::checkerboard({90, 70})); },
       {90, 70}},
      {"rgb.png",
       [](const fs::path& p) { write_png_rows(p, 120, 80, 8, PNG_COLOR_TYPE_RGB, false); },
       {120, 80}},
      {"interlaced.png",
       [](const fs::path& p) { write_png_rows(p, 121, 83, 8, PNG_COLOR_TYPE_RGB_ALPHA, true); },
       {121, 83}},
      {"grey16.png",
       [](const fs::path& p) { write_png_rows(p, 64, 64, 16, PNG_COLOR_TYPE_GRAY, false); },
       {64, 64}},
  };
  for (const auto& c : cases) {
    const fs::path path = temp / c.name;
    c.write(path);
    const auto whole = check_file(path);
    ASSERT_TRUE(whole) << c.name << ": " << whole.error();
    EXPECT_EQ(*whole, c.size) << c.name;

    const auto size = fs::file_size(path);
    // Cuts at three quarters, half and 20 bytes; the file is written whole again before each cut
    // because the previous one shrank it.
    for (const std::uintmax_t cut : {size * 3 / 4, size / 2, std::uintmax_t{20}}) {
      c.write(path);
      cut_to(path, cut);
      const auto damaged = check_file(path);
      EXPECT_FALSE(damaged) << c.name << " cut to " << cut << " of " << size;
    }
  }
}

TEST(ImageCheck, an_image_too_large_to_decode_whole_is_still_checked) {
  testing::TempDir temp;
  // 20000 x 15000 with a one-bit palette: 900 MB as RGB, over the decoders'
  // limit, but under 40 MB as stored rows.
  const fs::path path = temp / "huge.png";
  write_png_rows(path, 20000, 15000, 1, PNG_COLOR_TYPE_PALETTE, false);
  File file(std::fopen(path.c_str(), "rb"));
  ASSERT_TRUE(file);
  // decode_png must refuse this image; the same handle is then rewound and checked.
  EXPECT_FALSE(decode_png(file.get()));
  std::rewind(file.get());
  const auto checked = check_png_decodes(file.get());
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(*checked, (ImageSize{20000, 15000}));
}

}  // namespace
}  // namespace ardevo
