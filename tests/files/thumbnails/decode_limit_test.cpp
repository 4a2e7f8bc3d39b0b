#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/thumbnails/image_decode.h"
#include "../zip_fixture.h"

namespace ardevo {
namespace {

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type) + std::string(data);
  out += typed;
  put_u32(out, testing::crc32_of(typed));
}

// A PNG's header of the given colour type (2 RGB, 0 grey, 3 palette with one
// entry and an optional tRNS chunk) and an empty data chunk: only the header
// can decide.
std::string png_header(std::uint32_t width, std::uint32_t height, char color_type, bool transparency) {
  std::string png("\x89PNG\r\n\x1A\n", 8);
  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  header += std::string("\x08", 1) + color_type + std::string("\x00\x00\x00", 3);  // 8 bits, no interlace
  put_chunk(png, "IHDR", header);
  if (color_type == 3) put_chunk(png, "PLTE", "\x10\x20\x30");
  if (transparency) put_chunk(png, "tRNS", std::string_view("\x00", 1));
  put_chunk(png, "IDAT", "");
  return png;
}

// How a fixture JPEG is coded: its components, one scan or a progressive
// series, and for colour whether the chroma is halved both ways (4:2:0) or
// kept at full size (4:4:4).
struct JpegShape {
  int components = 1;
  bool progressive = false;
  bool chroma_halved = true;
};

// An 8x8 JPEG of the given shape whose frame header then claims `width` x
// `height`; the missing data decodes as flat grey.
std::string jpeg_claiming(std::uint16_t width, std::uint16_t height, JpegShape shape = {}) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = 8;
  info.image_height = 8;
  info.input_components = shape.components;
  info.in_color_space = shape.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  if (!shape.chroma_halved) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
  if (shape.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(8 * shape.components, 128);
  while (info.next_scanline < 8) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  const auto frame = jpeg.find(shape.progressive ? "\xFF\xC2" : "\xFF\xC0");
  if (frame == std::string::npos) return {};
  // Marker, length (2), precision (1), then height and width, big-endian.
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xFF);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

TEST(PngDecodeLimit, pixels_count_as_at_least_the_rgb_they_are_kept_as) {
  struct Case {
    std::uint32_t side;
    char color_type;
    bool transparency;
  };
  // 15000^2 is 225 M pixels (675 MB as RGB); 13000^2 is 169 M pixels, under
  // the limit as RGB (507 MB) but not as RGBA (676 MB); 14000^2 grey is 196 MB
  // as stored but 588 MB as the RGB it is kept as. One byte per stored index
  // or grey level would let them through.
  const Case cases[] = {{15000, 3, false}, {13000, 3, true}, {14000, 0, false}, {14000, 2, false}};
  for (const Case& c : cases) {
    std::string png = png_header(c.side, c.side, c.color_type, c.transparency);
    std::unique_ptr<std::FILE, FileCloser> file(fmemopen(png.data(), png.size(), "rb"));
    ASSERT_TRUE(file);
    const auto decoded = decode_png(file.get());
    ASSERT_FALSE(decoded) << c.side;
    EXPECT_NE(decoded.error().find("512 MiB"), std::string::npos)
        << c.side << " type " << int(c.color_type) << (c.transparency ? " with tRNS: " : ": ") << decoded.error();
  }
}

TEST(JpegDecodeLimit, a_grey_image_counts_as_the_rgb_it_is_kept_as) {
  // 196 M grey pixels: 196 MB as stored, 588 MB as RGB.
  std::string jpeg = jpeg_claiming(14000, 14000);
  ASSERT_FALSE(jpeg.empty());
  std::unique_ptr<std::FILE, FileCloser> file(fmemopen(jpeg.data(), jpeg.size(), "rb"));
  ASSERT_TRUE(file);
  const auto decoded = decode_jpeg(file.get(), 20000);
  ASSERT_FALSE(decoded);
  EXPECT_NE(decoded.error().find("512 MiB"), std::string::npos) << decoded.error();
}

TEST(JpegDecodeLimit, the_whole_image_counts_at_its_own_samples_and_the_thumbnail_scale_is_kept) {
  struct Case {
    std::uint16_t width;
    std::uint16_t height;
    int components;
    bool refused;
  };
  // The limit is 536,870,912 bytes. 14000^2 grey is 196 MB whole and about
  // 9 MB kept as RGB at 1/8 scale; 23200^2 grey is 538 MB whole; 13000^2
  // colour is 507 MB whole, 14000^2 colour 588 MB.
  const Case cases[] = {
      {14000, 14000, 1, false},
      {23000, 23000, 1, false},
      {23200, 23200, 1, true},
      {13000, 13000, 3, false},
      {14000, 14000, 3, true},
  };
  for (const Case& c : cases) {
    std::string jpeg = jpeg_claiming(c.width, c.height, {.components = c.components});
    ASSERT_FALSE(jpeg.empty());
    std::unique_ptr<std::FILE, FileCloser> file(fmemopen(jpeg.data(), jpeg.size(), "rb"));
    ASSERT_TRUE(file);
    const auto decoded = decode_jpeg(file.get(), THUMBNAIL_BOX);
    const std::string label = std::to_string(c.width) + "^2 with " + std::to_string(c.components) + " components";
    if (c.refused) {
      ASSERT_FALSE(decoded) << label;
      EXPECT_NE(decoded.error().find("512 MiB"), std::string::npos) << label << ": " << decoded.error();
      continue;
    }
    ASSERT_TRUE(decoded) << label << ": " << decoded.error();
    EXPECT_EQ(decoded->full_size, (ImageSize{c.width, c.height})) << label;
    const ImageSize target = thumbnail_size(decoded->full_size, THUMBNAIL_BOX);
    EXPECT_GE(decoded->image.size.width, target.width) << label;
    EXPECT_LE(decoded->image.size.width, c.width / 8 + 1) << label;
    EXPECT_EQ(decoded->image.pixels.size(),
              static_cast<std::size_t>(decoded->image.size.width) * decoded->image.size.height * 3)
        << label;
  }
}

TEST(JpegDecodeLimit, a_progressive_image_counts_the_coefficients_its_decoder_keeps) {
  struct Case {
    const char* label;
    std::uint16_t side;
    JpegShape shape;
    bool check_only;  // the whole-image check instead of the thumbnail decode
    bool refused;
  };
  // The limit is 536,870,912 bytes. A progressive decode keeps 128 bytes of
  // coefficients for every 8x8 block of every component, two bytes a sample
  // at any output scale, next to the RGB kept at 1/8 scale. 23000^2 grey is
  // 529 MB of samples but 1,058 MB of coefficients; 10000^2 colour at full
  // chroma is 300 MB of samples but 600 MB of coefficients. 13000^2 colour
  // with halved chroma is 507.6 MB of coefficients and 7.9 MB kept; 16000^2
  // grey is 512 MB of coefficients. The check of one scan holds a row: 30000^2
  // grey (900 MB of samples) is still checked.
  const Case cases[] = {
      {"progressive grey", 23000, {.progressive = true}, false, true},
      {"progressive grey, checked", 23000, {.progressive = true}, true, true},
      {"progressive 4:4:4", 10000, {.components = 3, .progressive = true, .chroma_halved = false}, false, true},
      {"progressive 4:4:4, checked", 10000, {.components = 3, .progressive = true, .chroma_halved = false},
       true, true},
      {"progressive 4:2:0", 13000, {.components = 3, .progressive = true}, false, false},
      {"progressive grey, checked", 16000, {.progressive = true}, true, false},
      {"one scan grey, checked", 30000, {}, true, false},
  };
  for (const Case& c : cases) {
    std::string jpeg = jpeg_claiming(c.side, c.side, c.shape);
    ASSERT_FALSE(jpeg.empty()) << c.label;
    std::unique_ptr<std::FILE, FileCloser> file(fmemopen(jpeg.data(), jpeg.size(), "rb"));
    ASSERT_TRUE(file);
    const std::string label = std::string(c.label) + " " + std::to_string(c.side) + "^2";
    const auto size = [&]() -> std::expected<ImageSize, std::string> {
      if (c.check_only) return check_jpeg_decodes(file.get());
      const auto decoded = decode_jpeg(file.get(), THUMBNAIL_BOX);
      if (!decoded) return std::unexpected(decoded.error());
      return decoded->full_size;
    }();
    if (c.refused) {
      EXPECT_FALSE(size) << label;
      if (!size) EXPECT_NE(size.error().find("512 MiB"), std::string::npos) << label << ": " << size.error();
      continue;
    }
    EXPECT_TRUE(size) << label << ": " << (size ? "" : size.error());
    if (size) EXPECT_EQ(*size, (ImageSize{c.side, c.side})) << label;
  }
}

}  // namespace
}  // namespace ardevo
