// JPEG through libjpeg-turbo: decoding with DCT scaling, and encoding.
#include <csetjmp>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include <cerrno>
#include <vector>

#include "files/messages.h"
#include "files/thumbnails/image_decode.h"

namespace ardevo {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the decoder's or encoder's entry.
struct JpegErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool data_ended_early = false;
};

[[noreturn]] void jump_on_error(j_common_ptr common) {
  auto* error = reinterpret_cast<JpegErrorJump*>(common->err);
  (*common->err->format_message)(common, error->message);
  std::longjmp(error->jump, 1);
}

// Warnings (such as a truncated file filled with grey) are not failures.
void ignore_message(j_common_ptr, int) {}

// Notes the warning that the compressed data ended before the image did.
void note_early_end(j_common_ptr common, int level) {
  auto* error = reinterpret_cast<JpegErrorJump*>(common->err);
  if (level < 0 && common->err->msg_code == JWRN_JPEG_EOF) error->data_ended_early = true;
}

void install_error_jump(JpegErrorJump& error, jpeg_error_mgr*& slot) {
  slot = jpeg_std_error(&error.manager);
  error.manager.error_exit = jump_on_error;
  error.manager.emit_message = ignore_message;
  error.message[0] = '\0';
}

// The bytes of coefficients the decoder keeps for the whole image. A file of
// several scans (progressive, or components in scans of their own) holds every
// block's 64 two-byte coefficients, each component padded to whole MCUs, from
// its first scan to its last, whatever the output scale. A single scan is
// decoded a band of rows at a time and keeps none.
std::uint64_t whole_image_coefficient_bytes(jpeg_decompress_struct& info) {
  if (!jpeg_has_multiple_scans(&info)) return 0;
  const auto round_up = [](std::uint64_t value, std::uint64_t step) {
    return (value + step - 1) / step * step;
  };
  std::uint64_t blocks = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    blocks += round_up(component.width_in_blocks, static_cast<std::uint64_t>(component.h_samp_factor)) *
              round_up(component.height_in_blocks, static_cast<std::uint64_t>(component.v_samp_factor));
  }
  return blocks * sizeof(JBLOCK);
}

// CMYK and YCCK arrive as CMYK; Adobe's files store the inks inverted.
void cmyk_row_to_rgb(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    const int k = inverted ? in[3] : 255 - in[3];
    for (int c = 0; c < 3; ++c) {
      const int ink = inverted ? in[c] : 255 - in[c];
      out[c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
    }
  }
}

// How far read_jpeg goes.
enum class JpegPass {
  header,  // the header and the memory limit of the pixels pass, no pixel
  pixels,  // the pixels, kept
  whole,   // every block decoded, no pixel kept
};

// Decodes the JPEG in `file`. Keeping its pixels: within the memory limit,
// at the smallest n/8 scale whose output still covers the thumbnail for
// `box`, so the area average that follows works from at least the target's
// pixels; the header pass stops after that limit. Otherwise it only checks
// that the whole image decodes, at 1/8 scale (every block's coefficients are
// still read; only the inverse transform shrinks) into one row's room, and
// that the data does not end early; the pixels stay empty. Either way a file
// of several scans must fit its coefficients in the memory limit.
std::expected<DecodedImage, std::string> read_jpeg(std::FILE* file, int box, JpegPass pass) {
  const bool keep_pixels = pass != JpegPass::whole;
  jpeg_decompress_struct info{};
  JpegErrorJump error{};
  install_error_jump(error, info.err);
  if (!keep_pixels) error.manager.emit_message = note_early_end;
  DecodedImage decoded;
  std::vector<JSAMPLE> row;

  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return std::unexpected(std::string(error.message));
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);

  decoded.full_size = {static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;

  const ImageSize target = keep_pixels ? thumbnail_size(decoded.full_size, box) : ImageSize{};
  info.scale_denom = 8;
  for (unsigned n = 1; n <= 8; ++n) {
    info.scale_num = n;
    jpeg_calc_output_dimensions(&info);
    if (static_cast<int>(info.output_width) >= target.width &&
        static_cast<int>(info.output_height) >= target.height) {
      break;
    }
  }

  // The limit counts what the decode holds. A file of several scans holds the
  // whole image's coefficients and, when its pixels are kept, the RGB at the
  // chosen scale beside them; its check meets the limit too. A single scan,
  // when its pixels are kept, counts the whole image at its own samples per
  // pixel (one for grey), as a full decode would hold it, and the RGB kept at
  // the chosen scale; its check holds one row and has no limit.
  std::expected<void, std::string> fits;
  if (const std::uint64_t coefficients = whole_image_coefficient_bytes(info); coefficients > 0) {
    const std::uint64_t kept =
        keep_pixels ? std::uint64_t{info.output_width} * info.output_height * 3 : 0;
    fits = check_decode_bytes(coefficients + kept);
  } else if (keep_pixels) {
    fits = check_decode_size(info.image_width, info.image_height,
                             static_cast<std::uint64_t>(info.num_components));
    if (fits) fits = check_decode_size(info.output_width, info.output_height, 3);
  }
  if (!fits || pass == JpegPass::header) {
    jpeg_destroy_decompress(&info);
    if (!fits) return std::unexpected(fits.error());
    return decoded;
  }

  jpeg_start_decompress(&info);
  const JDIMENSION width = info.output_width;
  if (keep_pixels) {
    decoded.image.size = {static_cast<int>(width), static_cast<int>(info.output_height)};
    decoded.image.pixels.resize(static_cast<std::size_t>(width) * info.output_height * 3);
  }
  const bool through_row = cmyk || !keep_pixels;
  if (through_row) row.resize(static_cast<std::size_t>(width) * (cmyk ? 4 : 3));
  while (info.output_scanline < info.output_height) {
    std::uint8_t* out = keep_pixels ? decoded.image.pixels.data() +
                                          static_cast<std::size_t>(info.output_scanline) * width * 3
                                    : nullptr;
    JSAMPROW rows[] = {through_row ? row.data() : out};
    jpeg_read_scanlines(&info, rows, 1);
    if (cmyk && keep_pixels) cmyk_row_to_rgb(row.data(), out, width, info.saw_Adobe_marker);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (error.data_ended_early) return std::unexpected(std::string("the JPEG data ends early"));
  return decoded;
}

}  // namespace

std::expected<DecodedImage, std::string> decode_jpeg(std::FILE* file, int box) {
  return read_jpeg(file, box, JpegPass::pixels);
}

std::expected<void, std::string> check_jpeg_fits(std::FILE* file, int box) {
  auto read = read_jpeg(file, box, JpegPass::header);
  if (!read) return std::unexpected(read.error());
  return {};
}

std::expected<ImageSize, std::string> check_jpeg_decodes(std::FILE* file) {
  auto read = read_jpeg(file, 0, JpegPass::whole);
  if (!read) return std::unexpected(read.error());
  return read->full_size;
}

std::expected<void, std::string> encode_jpeg(const RgbImage& image, std::FILE* file, int quality) {
  if (image.size.width <= 0 || image.size.height <= 0 || image.size.width > 65535 ||
      image.size.height > 65535) {
    return std::unexpected(std::string("the image size cannot be written as JPEG"));
  }
  jpeg_compress_struct info{};
  JpegErrorJump error{};
  install_error_jump(error, info.err);
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return std::unexpected(std::string(error.message));
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(image.size.width);
  info.image_height = static_cast<JDIMENSION>(image.size.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(image.size.width) * 3;
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPLE*>(image.pixels.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  if (std::fflush(file) != 0) return std::unexpected(files_messages::os_error_text(errno));
  return {};
}

}  // namespace ardevo
