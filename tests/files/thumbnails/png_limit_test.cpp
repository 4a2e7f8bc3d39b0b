#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "files/thumbnails/image_decode.h"

namespace ardevo {
namespace {

std::uint32_t crc32_of(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type) + std::string(data);
  out += typed;
  put_u32(out, crc32_of(typed));
}

// A palette PNG's header, one palette entry, an optional tRNS chunk and an
// empty data chunk: only the header can decide.
std::string palette_png_header(std::uint32_t width, std::uint32_t height, bool transparency) {
  std::string png("\x89PNG\r\n\x1A\n", 8);
  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  header += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, palette, no interlace
  put_chunk(png, "IHDR", header);
  put_chunk(png, "PLTE", "\x10\x20\x30");
  if (transparency) put_chunk(png, "tRNS", std::string_view("\x00", 1));
  put_chunk(png, "IDAT", "");
  return png;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

TEST(PngDecodeLimit, palette_pixels_count_as_the_rgb_or_rgba_they_decode_to) {
  struct Case {
    std::uint32_t side;
    bool transparency;
  };
  // 15000^2 is 225 M pixels (675 MB as RGB); 13000^2 is 169 M pixels, under
  // the limit as RGB (507 MB) but not as RGBA (676 MB). One byte per stored
  // index would let both through.
  const Case cases[] = {{15000, false}, {13000, true}};
  for (const Case& c : cases) {
    std::string png = palette_png_header(c.side, c.side, c.transparency);
    std::unique_ptr<std::FILE, FileCloser> file(fmemopen(png.data(), png.size(), "rb"));
    ASSERT_TRUE(file);
    const auto decoded = decode_png(file.get());
    ASSERT_FALSE(decoded) << c.side;
    EXPECT_NE(decoded.error().find("512 MiB"), std::string::npos)
        << c.side << (c.transparency ? " with tRNS: " : ": ") << decoded.error();
  }
}

}  // namespace
}  // namespace ardevo
