// PNG through libpng, converted to 8-bit RGB as stored: palette and grey
// expanded, 16-bit samples scaled, alpha dropped without blending.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

#include "files/thumbnails/image_decode.h"

namespace ardevo {
namespace {

struct PngErrorText {
  std::string message;
};

[[noreturn]] void png_error_jump(png_structp png, png_const_charp message) {
  auto* text = static_cast<PngErrorText*>(png_get_error_ptr(png));
  text->message = message ? message : "PNG error";
  png_longjmp(png, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

// Owns the read and info structures.
class PngReader {
 public:
  explicit PngReader(PngErrorText& text)
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, &text, png_error_jump,
                                    png_ignore_warning)),
        info_(png_ ? png_create_info_struct(png_) : nullptr) {}
  ~PngReader() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  bool ok() const { return png_ && info_; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

// How far read_png goes.
enum class PngPass {
  header,  // the header and the memory limit of the pixels pass, no pixel
  pixels,  // the pixels, kept
  whole,   // every row decoded, no pixel kept
};

// Decodes the PNG in `file` to 8-bit RGB. Keeping its pixels, within the
// memory limit, which the header pass checks alone; otherwise only reading
// every row (each pass of an interlaced image) through one row's room, at any
// size, and leaving the pixels empty.
std::expected<DecodedImage, std::string> read_png(std::FILE* file, PngPass pass) {
  const bool keep_pixels = pass != PngPass::whole;
  PngErrorText text;
  PngReader reader(text);
  if (!reader.ok()) return std::unexpected(std::string("cannot start the PNG decoder"));
  png_structp png = reader.png();
  png_infop info = reader.info();
  DecodedImage decoded;
  std::vector<png_bytep> rows;
  std::vector<png_byte> row;

  if (setjmp(png_jmpbuf(png))) return std::unexpected(text.message);
  png_init_io(png, file);
  // Only the chunks that make the pixels are read; the rest (text, colour
  // profiles, metadata) are skipped unread. libpng would otherwise take the
  // room a text chunk's length claims, up to 2 GiB, before reading a byte.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int color = png_get_color_type(png, info);
  // A palette image decodes to RGB, or RGBA with a tRNS chunk; a grey one is
  // kept as RGB too: its stored channels would understate the pixels' memory.
  const int channels = color == PNG_COLOR_TYPE_PALETTE
                           ? (png_get_valid(png, info, PNG_INFO_tRNS) ? 4 : 3)
                           : png_get_channels(png, info);
  if (keep_pixels) {
    const int stored_bytes = channels * (depth > 8 ? 2 : 1);
    if (auto fits = check_decode_size(width, height, std::max(stored_bytes, 3)); !fits) {
      return std::unexpected(fits.error());
    }
  }
  if (pass == PngPass::header) return decoded;

  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (depth == 16) png_set_scale_16(png);
  if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Also drops the alpha that palette expansion makes of a tRNS chunk.
  png_set_strip_alpha(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 3) {
    return std::unexpected(std::string("unsupported PNG pixel layout"));
  }

  decoded.full_size = {static_cast<int>(width), static_cast<int>(height)};
  if (keep_pixels) {
    decoded.image.size = decoded.full_size;
    decoded.image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
      rows[y] = decoded.image.pixels.data() + static_cast<std::size_t>(y) * width * 3;
    }
    png_read_image(png, rows.data());
  } else {
    row.resize(static_cast<std::size_t>(width) * 3);
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
    }
  }
  png_read_end(png, nullptr);
  return decoded;
}

}  // namespace

std::expected<DecodedImage, std::string> decode_png(std::FILE* file) {
  return read_png(file, PngPass::pixels);
}

std::expected<void, std::string> check_png_fits(std::FILE* file) {
  auto read = read_png(file, PngPass::header);
  if (!read) return std::unexpected(read.error());
  return {};
}

std::expected<ImageSize, std::string> check_png_decodes(std::FILE* file) {
  auto read = read_png(file, PngPass::whole);
  if (!read) return std::unexpected(read.error());
  return read->full_size;
}

}  // namespace ardevo
