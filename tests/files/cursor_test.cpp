/*
 * Tests cursor decoding on cursor files built in memory byte by byte. make_bitmap writes a 40-byte
 * bitmap header, an optional colour table, the pixel rows bottom row first and a 1-bit mask;
 * make_cur wraps entries in a 6-byte header and one 16-byte directory entry each. decode_to_png
 * runs decode_cursor, re-encodes the RGBA with encode_cursor_png and reads it back through libpng,
 * so checks address pixels as (x, y) with y = 0 at the top. Further tests cover the choice among
 * entries, embedded PNG data, refusal of malformed files and the file checks in read_cursor_png.
 */
#include "files/cursor_preview.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <functional>

#include "files/cursor_decode.h"
#include "files/text_encoding.h"
#include "test_support.h"

namespace ardevo {
namespace {

using testing::TempDir;
using testing::write_file;

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits little-endian: 0x1234 gives 0x34 then 0x12.
void put16(Bytes& out, std::uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
// Little-endian in four bytes, low half first: 40 gives 28 00 00 00.
void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

// One directory entry's bitmap; the defaults are a 2 × 2 picture at 8 bits with no table.
struct BitmapSpec {
  std::uint32_t width = 2;
  std::uint32_t height = 2;
  std::uint16_t bits = 8;
  // Written as given; with 0 at 4 bits the decoder reads a full table of 16, as the second case of
  // each_bit_depth_with_its_mask shows.
  std::uint32_t colours_used = 0;
  std::vector<Rgba> table = {};  // written as B, G, R, 0
  // Value of pixel (x, y), y = 0 at the top: a table index, or for 24/32
  // bits the colour packed as 0xAARRGGBB.
  std::function<std::uint32_t(std::uint32_t, std::uint32_t)> pixel = {};
  // True sets the pixel's bit in the mask rows; the tests expect such pixels to come out with
  // alpha 0 unless 32-bit alpha is in use.
  std::function<bool(std::uint32_t, std::uint32_t)> masked = [](std::uint32_t, std::uint32_t) { return false; };
  // Nonzero replaces the stored height; otherwise make_bitmap stores height * 2, the picture plus
  // its mask.
  std::int32_t stored_height_override = 0;
  std::uint32_t compression = 0;
};

// Header fields in order: size 40, width, stored height, planes 1, bits, compression, three zero
// fields, colours used, and a last zero.
Bytes make_bitmap(const BitmapSpec& spec) {
  Bytes out;
  put32(out, 40);
  put32(out, spec.width);
  put32(out, spec.stored_height_override ? static_cast<std::uint32_t>(spec.stored_height_override)
                                         : spec.height * 2);
  put16(out, 1);
  put16(out, spec.bits);
  put32(out, spec.compression);
  // The image size and the two resolution fields, all zero.
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, spec.colours_used);
  put32(out, 0);
  for (const auto& c : spec.table) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  // Rows are padded to whole 4-byte words: 9 pixels at 1 bit need 2 bytes and get 4; 3 pixels at
  // 24 bits need 9 and get 12.
  const std::uint32_t stride = ((spec.width * spec.bits + 31) / 32) * 4;
  for (std::uint32_t stored = 0; stored < spec.height; ++stored) {
    const std::uint32_t y = spec.height - 1 - stored;  // bottom row first
    Bytes row(stride, 0);
    for (std::uint32_t x = 0; x < spec.width; ++x) {
      const std::uint32_t v = spec.pixel(x, y);
      switch (spec.bits) {
        // The leftmost pixel takes the top bit, so x = 8 lands in bit 7 of row[1].
        case 1: row[x / 8] |= (v & 1) << (7 - x % 8); break;
        case 4: row[x / 2] |= x % 2 == 0 ? (v & 0xF) << 4 : (v & 0xF); break;
        case 8: row[x] = v & 0xFF; break;
        // Stored blue, green, red: 0xFF0000 (red) becomes the bytes 00 00 FF.
        case 24:
          row[3 * x] = v & 0xFF;
          row[3 * x + 1] = (v >> 8) & 0xFF;
          row[3 * x + 2] = (v >> 16) & 0xFF;
          break;
        // Four bytes a pixel as 32 bits stores them: blue, green, red, then the alpha byte from
        // the top of the packed value.
        default:
          row[4 * x] = v & 0xFF;
          row[4 * x + 1] = (v >> 8) & 0xFF;
          row[4 * x + 2] = (v >> 16) & 0xFF;
          row[4 * x + 3] = (v >> 24) & 0xFF;
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  // The mask is 1 bit a pixel with the same word padding (width 2 gives 4 bytes) and also runs
  // bottom row first.
  const std::uint32_t mask_stride = ((spec.width + 31) / 32) * 4;
  for (std::uint32_t stored = 0; stored < spec.height; ++stored) {
    const std::uint32_t y = spec.height - 1 - stored;
    Bytes row(mask_stride, 0);
    for (std::uint32_t x = 0; x < spec.width; ++x) {
      if (spec.masked(x, y)) row[x / 8] |= 1 << (7 - x % 8);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

struct CurEntry {
  std::uint8_t width;
  std::uint8_t height;
  Bytes data;
};

// Header of reserved 0, the type (2 by default; tests also pass 1 and 3) and the entry count, then
// the directory, then each entry's data in order.
Bytes make_cur(const std::vector<CurEntry>& entries, std::uint16_t type = 2) {
  Bytes out;
  put16(out, 0);
  put16(out, type);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  // Data starts after the header and every directory entry: two entries put the first image at 6 +
  // 32 = 38.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  for (const auto& e : entries) {
    out.push_back(e.width);
    out.push_back(e.height);
    // Colour count 0 and reserved 0, then two 16-bit fields of 1, which for a cursor are the
    // hotspot (1, 1).
    out.insert(out.end(), {0, 0, 1, 0, 1, 0});
    // Bytes 8 to 11 of the entry hold the data size and 12 to 15 its offset;
    // structural_faults_are_refused patches these.
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(e.data.size());
  }
  for (const auto& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Rgba> pixels;
  // Pixels are row-major with the top row first.
  Rgba at(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
};

// Uses libpng's simplified API; setting the format after begin asks finish to convert whatever was
// stored to 8-bit RGBA, and a row stride of 0 means tightly packed rows. A failure is recorded by
// EXPECT_TRUE and the test carries on.
DecodedPng read_png(const Bytes& png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  image.format = PNG_FORMAT_RGBA;
  DecodedPng out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(std::size_t{image.width} * image.height);
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr));
  return out;
}

// A bitmap entry must come back as decoded pixels, not as an embedded PNG, so picture->png is
// expected empty.
DecodedPng decode_to_png(const Bytes& cur) {
  const auto picture = decode_cursor(cur);
  EXPECT_TRUE(picture);
  if (!picture) return {};
  EXPECT_FALSE(picture->png);
  const auto png = encode_cursor_png(picture->width, picture->height, picture->rgba);
  EXPECT_TRUE(png);
  return png ? read_png(*png) : DecodedPng{};
}

const Rgba RED{255, 0, 0, 255};
const Rgba GREEN{0, 255, 0, 255};
const Rgba BLUE{0, 0, 255, 255};
const Rgba BLACK{0, 0, 0, 255};
const Rgba CLEAR_RED{255, 0, 0, 0};

TEST(CursorDecode, each_bit_depth_with_its_mask) {
  // 1 bit: a 9-pixel-wide picture crosses a byte; the mask clears column 0.
  {
    // Table index 0 is RED and 1 is GREEN; (x + y) % 2 gives (1, 0) index 1, GREEN, and (8, 0)
    // index 0, RED, read from the row's second byte.
    BitmapSpec spec{.width = 9, .height = 2, .bits = 1, .table = {RED, GREEN}};
    spec.pixel = [](std::uint32_t x, std::uint32_t y) { return (x + y) % 2; };
    spec.masked = [](std::uint32_t x, std::uint32_t) { return x == 0; };
    const auto png = decode_to_png(make_cur({{9, 2, make_bitmap(spec)}}));
    EXPECT_EQ(png.at(1, 0), GREEN);
    EXPECT_EQ(png.at(8, 0), RED);
    EXPECT_EQ(png.at(8, 1), GREEN);
    EXPECT_EQ(png.at(0, 1).a, 0);
  }
  // 4 bits, colours-used 0: a full table of 16; high nibble first.
  {
    std::vector<Rgba> table(16, BLUE);
    table[3] = RED;
    table[12] = GREEN;
    BitmapSpec spec{.width = 3, .height = 1, .bits = 4, .table = table};
    spec.pixel = [](std::uint32_t x, std::uint32_t) { return x == 0 ? 3u : x == 1 ? 12u : 0u; };
    const auto png = decode_to_png(make_cur({{3, 1, make_bitmap(spec)}}));
    EXPECT_EQ(png.at(0, 0), RED);
    EXPECT_EQ(png.at(1, 0), GREEN);
    EXPECT_EQ(png.at(2, 0), BLUE);
  }
  // 4 bits with a table of 2: index 5 is opaque black.
  {
    // With colours used 2 only two table entries exist, so index 5 falls outside the table.
    BitmapSpec spec{.width = 2, .height = 1, .bits = 4, .colours_used = 2, .table = {RED, GREEN}};
    spec.pixel = [](std::uint32_t x, std::uint32_t) { return x == 0 ? 5u : 1u; };
    const auto png = decode_to_png(make_cur({{2, 1, make_bitmap(spec)}}));
    EXPECT_EQ(png.at(0, 0), BLACK);
    EXPECT_EQ(png.at(1, 0), GREEN);
  }
  // 8 bits, rows stored bottom first.
  {
    std::vector<Rgba> table(256, BLACK);
    table[7] = RED;
    table[200] = BLUE;
    BitmapSpec spec{.width = 2, .height = 2, .bits = 8, .table = table};
    // The top row (y = 0) uses index 7 and is stored last, since rows go bottom first.
    spec.pixel = [](std::uint32_t, std::uint32_t y) { return y == 0 ? 7u : 200u; };
    spec.masked = [](std::uint32_t x, std::uint32_t y) { return x == 1 && y == 1; };
    const auto png = decode_to_png(make_cur({{2, 2, make_bitmap(spec)}}));
    EXPECT_EQ(png.at(0, 0), RED);
    EXPECT_EQ(png.at(0, 1), BLUE);
    EXPECT_EQ(png.at(1, 1).a, 0);
  }
  // 24 bits.
  {
    // No table: 24-bit pixels carry their colour directly.
    BitmapSpec spec{.width = 3, .height = 1, .bits = 24};
    spec.pixel = [](std::uint32_t x, std::uint32_t) { return x == 0 ? 0xFF0000u : x == 1 ? 0x00FF00u : 0x0000FFu; };
    spec.masked = [](std::uint32_t x, std::uint32_t) { return x == 2; };
    const auto png = decode_to_png(make_cur({{3, 1, make_bitmap(spec)}}));
    EXPECT_EQ(png.at(0, 0), RED);
    EXPECT_EQ(png.at(1, 0), GREEN);
    EXPECT_EQ(png.at(2, 0).a, 0);
  }
}

TEST(CursorDecode, thirty_two_bits_keep_alpha_or_fall_back_to_the_mask) {
  // Alpha 0x80 and 0 with every mask bit set: the stored alpha is kept for both pixels, so the
  // mask plays no part here.
  BitmapSpec with_alpha{.width = 2, .height = 1, .bits = 32};
  with_alpha.pixel = [](std::uint32_t x, std::uint32_t) { return x == 0 ? 0x80FF0000u : 0x00FF0000u; };
  with_alpha.masked = [](std::uint32_t, std::uint32_t) { return true; };
  const auto kept = decode_cursor(make_cur({{2, 1, make_bitmap(with_alpha)}}));
  ASSERT_TRUE(kept);
  // Four bytes a pixel, R, G, B, A, straight from decode_cursor without a PNG round trip.
  EXPECT_EQ(kept->rgba, (std::vector<std::uint8_t>{255, 0, 0, 0x80, 255, 0, 0, 0}));

  // Every alpha byte is 0, so the mask decides: x = 1 is masked and keeps its red with alpha 0.
  BitmapSpec no_alpha{.width = 2, .height = 1, .bits = 32};
  no_alpha.pixel = [](std::uint32_t, std::uint32_t) { return 0x00FF0000u; };
  no_alpha.masked = [](std::uint32_t x, std::uint32_t) { return x == 1; };
  const auto png = decode_to_png(make_cur({{2, 1, make_bitmap(no_alpha)}}));
  EXPECT_EQ(png.at(0, 0), RED);
  EXPECT_EQ(png.at(1, 0), CLEAR_RED);
}

Bytes solid_bitmap(std::uint32_t side, std::uint32_t colour) {
  BitmapSpec spec{.width = side, .height = side, .bits = 24};
  spec.pixel = [colour](std::uint32_t, std::uint32_t) { return colour; };
  return make_bitmap(spec);
}

TEST(CursorDecode, the_largest_entry_wins_and_the_later_of_equals) {
  // 32 loses to 48, and of the two 48 × 48 entries the later one, blue, is chosen.
  const auto picked = decode_cursor(make_cur({{32, 32, solid_bitmap(32, 0xFF0000)},
                                              {48, 48, solid_bitmap(48, 0x00FF00)},
                                              {48, 48, solid_bitmap(48, 0x0000FF)}}));
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->width, 48u);
  EXPECT_EQ(picked->rgba[2], 255);  // blue: the second 48 × 48 entry

  // A directory size of 0 stands for 256, which beats 255; rgba[1] is the green channel of the
  // first pixel.
  const auto big = decode_cursor(make_cur({{0, 0, solid_bitmap(256, 0x00FF00)},
                                           {255, 255, solid_bitmap(255, 0xFF0000)}}));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width, 256u);
  EXPECT_EQ(big->rgba[1], 255);
}

TEST(CursorDecode, an_embedded_png_is_answered_byte_for_byte) {
  const std::vector<std::uint8_t> rgba = {1, 2, 3, 4};
  // The PNG is stored as the entry's data and must be returned unchanged, extra byte included.
  auto png = encode_cursor_png(1, 1, rgba);
  ASSERT_TRUE(png);
  png->push_back(0x42);  // trailing bytes are not checked either
  TempDir dir;
  // The upper-case extension is accepted, unlike .ico in command_checks_the_file_first.
  write_file(dir / "arrow.CUR", make_cur({{1, 1, *png}}));
  EXPECT_EQ(read_cursor_png((dir / "arrow.CUR").string()), *png);
}

TEST(CursorDecode, structural_faults_are_refused) {
  BitmapSpec good{.width = 2, .height = 2, .bits = 24};
  good.pixel = [](std::uint32_t, std::uint32_t) { return 0u; };
  auto variant = [&](auto change) {
    BitmapSpec spec = good;
    change(spec);
    return make_cur({{2, 2, make_bitmap(spec)}});
  };
  // 6 + 16 skips the header and the one directory entry; +14 is the low byte of the bits field and
  // +32 to +35 the colours-used field.
  auto huge_colours = make_cur({{2, 2, make_bitmap(good)}});
  // bits 8 with a colours-used count near 2^32: the table size would wrap a
  // 32-bit sum.
  huge_colours[6 + 16 + 14] = 8;
  huge_colours[6 + 16 + 32] = 0xFF;
  huge_colours[6 + 16 + 33] = 0xFF;
  huge_colours[6 + 16 + 34] = 0xFF;
  huge_colours[6 + 16 + 35] = 0xFF;
  // 6 + 8 to 6 + 11 is the entry's size field and 6 + 12 to 6 + 15 its offset.
  auto wrapping_offset = make_cur({{2, 2, make_bitmap(good)}});
  // size 0x100 at offset 0xFFFFFF00: offset + size wraps to 0 in 32 bits.
  wrapping_offset[6 + 8] = 0x00;
  wrapping_offset[6 + 9] = 0x01;
  wrapping_offset[6 + 10] = 0;
  wrapping_offset[6 + 11] = 0;
  wrapping_offset[6 + 12] = 0x00;
  wrapping_offset[6 + 13] = 0xFF;
  wrapping_offset[6 + 14] = 0xFF;
  wrapping_offset[6 + 15] = 0xFF;

  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"2 bits", variant([](BitmapSpec& s) { s.bits = 2; })},
      {"16 bits", variant([](BitmapSpec& s) { s.bits = 16; })},
      {"compressed", variant([](BitmapSpec& s) { s.compression = 1; })},
      {"odd height", variant([](BitmapSpec& s) { s.stored_height_override = 3; })},
      {"negative height", variant([](BitmapSpec& s) { s.stored_height_override = -4; })},
      {"height 2050", variant([](BitmapSpec& s) { s.stored_height_override = 2050; })},
      {"width 1025", make_cur({{0, 0, [] {
                                  // The directory says 0 × 0, but the bitmap header says 1025
                                  // wide; the stored height 2050 case likewise means a picture
                                  // 1025 high.
                                  BitmapSpec s{.width = 1025, .height = 1, .bits = 1, .table = {RED, GREEN}};
                                  s.pixel = [](std::uint32_t, std::uint32_t) { return 0u; };
                                  return make_bitmap(s);
                                }()}})},
      {"huge colour count", huge_colours},
      {"wrapping offset", wrapping_offset},
      {"short file", Bytes{0, 0, 2, 0}},
      {"no directory", Bytes{0, 0, 2, 0, 1, 0}},
      {"type 3", make_cur({{2, 2, make_bitmap(good)}}, 3)},
      {"zero images", Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"truncated bitmap", [&] {
         auto cur = make_cur({{2, 2, make_bitmap(good)}});
         cur.resize(cur.size() - 1);
         return cur;
       }()},
  };
  // Covers depths other than 1, 4, 8, 24 and 32, compression, bad heights, an oversize width,
  // sizes that wrap, a header shorter than 6 bytes, a count with no directory, type 3, a count of
  // zero and a bitmap one mask byte short.
  for (const auto& [label, bytes] : cases) {
    EXPECT_FALSE(decode_cursor(bytes)) << label;
  }
  // An icon-type file is accepted too.
  EXPECT_TRUE(decode_cursor(make_cur({{2, 2, make_bitmap(good)}}, 1)));
}

// read_cursor_png reports a .ico file with the same message as a missing one.
TEST(CursorPreview, command_checks_the_file_first) {
  TempDir dir;
  BitmapSpec spec{.width = 1, .height = 1, .bits = 24};
  spec.pixel = [](std::uint32_t, std::uint32_t) { return 0xFF0000u; };
  const auto cur = make_cur({{1, 1, make_bitmap(spec)}});
  write_file(dir / "arrow.ico", cur);
  write_file(dir / "arrow.cur", cur);
  EXPECT_EQ(read_cursor_png((dir / "arrow.ico").string()).error(), "Cursor file not found");
  EXPECT_EQ(read_cursor_png((dir / "absent.cur").string()).error(), "Cursor file not found");
  const auto png = read_cursor_png((dir / "arrow.cur").string());
  ASSERT_TRUE(png);
  EXPECT_EQ(read_png(*png).at(0, 0), RED);

  Bytes exact = cur;
  // Zero padding to exactly TEXT_FILE_LIMIT bytes is still read, so bytes after the image data are
  // ignored; one byte more is refused by size.
  exact.resize(TEXT_FILE_LIMIT, 0);  // trailing padding after the image data
  write_file(dir / "limit.cur", exact);
  EXPECT_TRUE(read_cursor_png((dir / "limit.cur").string()));
  exact.push_back(0);
  write_file(dir / "over.cur", exact);
  EXPECT_EQ(read_cursor_png((dir / "over.cur").string()).error(), "Cursor file is too large");

  // A file that exists with the right extension but does not parse gets its own message.
  write_file(dir / "junk.cur", "not a cursor");
  EXPECT_EQ(read_cursor_png((dir / "junk.cur").string()).error(), "Couldn't read the cursor");
}

}  // namespace
}  // namespace ardevo
