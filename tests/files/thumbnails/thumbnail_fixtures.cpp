/*
 * Writes the image files that the thumbnail tests feed in, and reads back what those tests
 * produce. Well-formed images are written through libpng, libwebp, giflib and the program's own
 * JPEG encoder. Files meant to hit size limits or break parsers are assembled byte by byte, so
 * only their headers carry the sizes. ThumbnailTest points the cache and data folders at a fresh
 * temporary folder for each test. The readers decode JPEGs and scan their segments, so tests can
 * check sizes and encoder settings.
 */
#include "thumbnail_fixtures.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <png.h>
#include <sys/stat.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "files/thumbnails/image_decode.h"

namespace ardevo::testing::thumbs {

namespace fs = std::filesystem;

// temp_ is declared ahead of both overrides, so its folder already exists when its path is read
// here.
ThumbnailTest::ThumbnailTest()
    : cache_env_("XDG_CACHE_HOME", (temp_.path() / "cache").string()),
      data_env_("XDG_DATA_HOME", (temp_.path() / "data").string()) {}

fs::path ThumbnailTest::cache_dir() const {
  return temp_.path() / "cache" / "com.tovaro.velparo.free";
}

// Iteration stops quietly on the first error, so a folder that was never made gives an empty list
// instead of a throw.
std::vector<fs::path> ThumbnailTest::files_below(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != end(it);
       it.increment(error)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  return files;
}

RgbImage solid_image(ImageSize size, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbImage image{size, {}};
  // The size is widened before multiplying, so the reserve is exact; for example, 20 x 10 reserves
  // 600 bytes.
  image.pixels.reserve(static_cast<std::size_t>(size.width) * size.height * 3);
  for (int i = 0; i < size.width * size.height; ++i) {
    image.pixels.insert(image.pixels.end(), {r, g, b});
  }
  return image;
}

RgbImage checkerboard(ImageSize size) {
  RgbImage image{size, {}};
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      // A pixel is white where x + y is odd: (0,0) is black and (1,0) is white.
      const std::uint8_t v = (x + y) % 2 ? 255 : 0;
      image.pixels.insert(image.pixels.end(), {v, v, v});
    }
  }
  return image;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The parent folders are made first, so fixtures can write into nested paths that do not exist
// yet.
FileHandle open_or_throw(const fs::path& path, const char* mode) {
  fs::create_directories(path.parent_path());
  FileHandle file(std::fopen(path.c_str(), mode));
  if (!file) throw std::runtime_error("cannot open " + path.string());
  return file;
}

}  // namespace

void write_jpeg(const fs::path& path, const RgbImage& image, int quality) {
  auto file = open_or_throw(path, "wb");
  auto written = encode_jpeg(image, file.get(), quality);
  if (!written) throw std::runtime_error(written.error());
}

void write_png(const fs::path& path, ImageSize size, int channels,
               const std::vector<std::uint8_t>& pixels) {
  fs::create_directories(path.parent_path());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size.width);
  image.height = static_cast<png_uint_32>(size.height);
  image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // A row stride of 0 lets libpng work out the row length from the width and format, so `pixels`
  // must be packed rows of width x channels bytes.
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) {
    throw std::runtime_error(std::string("png write failed: ") + image.message);
  }
}

void write_palette_png(const fs::path& path, ImageSize size,
                       const std::vector<std::uint8_t>& rgba_palette,
                       const std::vector<std::uint8_t>& indices) {
  fs::create_directories(path.parent_path());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size.width);
  image.height = static_cast<png_uint_32>(size.height);
  image.format = PNG_FORMAT_RGBA_COLORMAP;
  // Four bytes make one RGBA entry; for example, an 8-byte palette gives 2 entries.
  image.colormap_entries = static_cast<png_uint_32>(rgba_palette.size() / 4);
  if (!png_image_write_to_file(&image, path.c_str(), 0, indices.data(), 0, rgba_palette.data())) {
    throw std::runtime_error(std::string("png write failed: ") + image.message);
  }
}

void write_png_over_the_memory_limit(const fs::path& path) {
  const unsigned char header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                                  'I', 'H', 'D', 'R', 0, 0, 0x4E, 0x20, 0, 0, 0x27, 0x10,
                                  8, 2, 0, 0, 0, 0x76, 0x46, 0xDF, 0xF5,
                                  0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
  ardevo::testing::write_file(path, std::string(reinterpret_cast<const char*>(header), sizeof header));
}

namespace {

void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Each segment is its two-byte marker, then a big-endian length that counts its own two bytes plus
// the body; for example, a 65-byte body gets length 67, written as 0x00 0x43.
std::string jpeg_segment(std::uint16_t marker, const std::string& body) {
  std::string segment;
  for (const std::uint32_t value : {std::uint32_t{marker}, static_cast<std::uint32_t>(body.size() + 2)}) {
    segment += static_cast<char>(value >> 8);
    segment += static_cast<char>(value & 0xFF);
  }
  return segment + body;
}

}  // namespace

void write_progressive_grey_jpeg(const fs::path& path, int side) {
  const auto hi = static_cast<char>(side >> 8);
  const auto lo = static_cast<char>(side & 0xFF);
  // One 0 bit per block (a DC difference of 0, the table's one one-bit code),
  // the last byte padded with 1s.
  const std::uint64_t blocks = static_cast<std::uint64_t>((side + 7) / 8) * ((side + 7) / 8);
  std::string data((blocks + 7) / 8, '\0');
  if (blocks % 8 != 0) data.back() = static_cast<char>(0xFF >> (blocks % 8));
  std::string jpeg("\xFF\xD8", 2);
  jpeg += jpeg_segment(0xFFDB, std::string(1, '\0') + std::string(64, '\1'));
  jpeg += jpeg_segment(0xFFC2, std::string{8, hi, lo, hi, lo, 1, 1, 0x11, 0});
  jpeg += jpeg_segment(0xFFC4, std::string{0, 1} + std::string(15, '\0') + std::string(1, '\0'));
  jpeg += jpeg_segment(0xFFDA, std::string{1, 1, 0, 0, 0, 0});
  // The scan data follows the scan header directly. No 0xFF byte can occur in it, because every
  // byte is 0 except the padded last one, which is at most 0x7F.
  jpeg += data;
  jpeg += "\xFF\xD9";
  ardevo::testing::write_file(path, jpeg);
}

void write_animated_webp_headers(const fs::path& path, ImageSize size) {
  std::string chunks = "VP8X";
  put_le(chunks, 10, 4);
  chunks += std::string{0x12, 0, 0, 0};  // animation and alpha
  // VP8X stores the canvas width and height minus one, in three little-endian bytes each, so a 1 x
  // 1 canvas writes zeros.
  put_le(chunks, static_cast<std::uint32_t>(size.width - 1), 3);
  put_le(chunks, static_cast<std::uint32_t>(size.height - 1), 3);
  chunks += "ANIM";
  put_le(chunks, 6, 4);
  chunks += std::string(6, '\0');  // background colour and loop count
  std::string webp = "RIFF";
  // The RIFF size counts the "WEBP" tag plus the chunks: 18 bytes of VP8X and 14 of ANIM make 32,
  // so 36 is written.
  put_le(webp, static_cast<std::uint32_t>(chunks.size() + 4), 4);
  ardevo::testing::write_file(path, webp + "WEBP" + chunks);
}

void write_gif_cut_after_its_screen(const fs::path& path, ImageSize size) {
  std::string gif = "GIF89a";
  // The logical screen's width and height take two little-endian bytes each, so sizes above 65535
  // do not fit.
  put_le(gif, static_cast<std::uint32_t>(size.width), 2);
  put_le(gif, static_cast<std::uint32_t>(size.height), 2);
  gif += std::string(3, '\0');  // no colour table
  gif += "\x21\xF9\x04";        // a graphic control block cut after its length
  ardevo::testing::write_file(path, gif);
}

void write_grey_png(const fs::path& path, ImageSize size, std::uint8_t level) {
  fs::create_directories(path.parent_path());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size.width);
  image.height = static_cast<png_uint_32>(size.height);
  image.format = PNG_FORMAT_GRAY;
  // Grey takes one byte per pixel, so the buffer is width x height bytes, each set to `level`.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.width) * size.height, level);
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) {
    throw std::runtime_error(std::string("png write failed: ") + image.message);
  }
}

void write_webp(const fs::path& path, const RgbImage& image) {
  std::uint8_t* encoded = nullptr;
  // The row stride is width x 3, so the image must be packed RGB rows.
  const std::size_t length = WebPEncodeLosslessRGB(image.pixels.data(), image.size.width,
                                                   image.size.height, image.size.width * 3,
                                                   &encoded);
  if (length == 0) throw std::runtime_error("webp encoding failed");
  auto file = open_or_throw(path, "wb");
  std::fwrite(encoded, 1, length, file.get());
  // The encoded buffer belongs to libwebp and is handed back through WebPFree once it has been
  // written.
  WebPFree(encoded);
}

void write_gif(const fs::path& path, ImageSize size, ImageSize frame_offset, ImageSize frame_size,
               int index, std::optional<int> transparent) {
  fs::create_directories(path.parent_path());
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) throw std::runtime_error("gif open failed");
  GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
  ColorMapObject* palette = GifMakeMapObject(4, colors);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, size.width, size.height, 2, 0, palette);
  // Each frame first gets its own graphic control extension, which names at most one transparent
  // index. Then comes an image descriptor, then rows that are all one palette index.
  auto put_frame = [&](ImageSize offset, ImageSize extent, int fill, std::optional<int> clear) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.TransparentColor = clear.value_or(NO_TRANSPARENT_COLOR);
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
    EGifPutImageDesc(gif, offset.width, offset.height, extent.width, extent.height, false,
                     nullptr);
    std::vector<GifPixelType> line(static_cast<std::size_t>(extent.width),
                                   static_cast<GifPixelType>(fill));
    for (int y = 0; y < extent.height; ++y) EGifPutLine(gif, line.data(), extent.width);
  };
  put_frame(frame_offset, frame_size, index, transparent);
  // The second frame covers the whole screen with index 1 (green) and no transparency, so a decode
  // that reaches it sees the whole screen green.
  put_frame({0, 0}, size, 1, std::nullopt);
  GifFreeMapObject(palette);
  if (EGifCloseFile(gif, &error) != GIF_OK) throw std::runtime_error("gif close failed");
}

RgbImage read_jpeg(const fs::path& path) {
  auto file = open_or_throw(path, "rb");
  // Passes 1 << 30 as the decoder's limit, far above what the test images need.
  auto decoded = decode_jpeg(file.get(), 1 << 30);
  if (!decoded) throw std::runtime_error(decoded.error());
  return decoded->image;
}

JpegTraits jpeg_traits(const fs::path& path) {
  const std::string bytes = read_file(path);
  JpegTraits traits;
  // Starts after the two start bytes and walks the file segment by segment, each step skipping the
  // marker and its length-counted body. It stops at anything that is not a marker, and at the
  // start of scan, since entropy-coded data follows.
  for (std::size_t i = 2; i + 4 < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) != 0xFF) break;
    const auto marker = static_cast<unsigned char>(bytes[i + 1]);
    const std::size_t length = (static_cast<unsigned char>(bytes[i + 2]) << 8) |
                               static_cast<unsigned char>(bytes[i + 3]);
    if (marker == 0xDB && traits.first_luma_quantizer < 0) {
      // Byte i + 4 holds the table's precision and number, so i + 5 is the table's first value;
      // only the first table met is kept.
      traits.first_luma_quantizer = static_cast<unsigned char>(bytes[i + 5]);
    }
    if (marker == 0xC0) traits.baseline = true;
    if (marker == 0xDA) break;
    i += 2 + length;
  }
  return traits;
}

void set_modified(const fs::path& path, std::int64_t seconds, long nanoseconds) {
  // The access time is left as it is and only the modification time is set; a flag of 0 follows
  // symbolic links.
  timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("utimensat failed");
  }
}

}  // namespace ardevo::testing::thumbs
