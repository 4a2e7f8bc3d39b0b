/*
 * Recognises the four thumbnail formats by signature or extension, keeps the memory limit check
 * shared by the decoders, and sends decoding and checking to each format's functions. The size
 * refusal is one fixed text, so is_too_large_to_decode can find it at the end of any message built
 * around it.
 */
#include "files/thumbnails/image_decode.h"

#include <cstring>

namespace ardevo {
namespace {

// Compares at offset `at`; a head too short for the signature there is false.
bool starts_with(std::span<const std::uint8_t> head, std::string_view signature,
                 std::size_t at = 0) {
  return head.size() >= at + signature.size() &&
         std::memcmp(head.data() + at, signature.data(), signature.size()) == 0;
}

std::string too_large_text() {
  return "the image is too large to decode (over 512 MiB of pixels)";
}

}  // namespace

// ends_with, so a message that wraps the decoder's text still matches.
bool is_too_large_to_decode(std::string_view failure) {
  return failure.ends_with(too_large_text());
}

std::optional<ImageFormat> format_from_signature(std::span<const std::uint8_t> head) {
  if (starts_with(head, "\xFF\xD8\xFF")) return ImageFormat::jpeg;
  if (starts_with(head, "\x89PNG\r\n\x1A\n")) return ImageFormat::png;
  if (starts_with(head, "GIF87a") || starts_with(head, "GIF89a")) return ImageFormat::gif;
  // "RIFF" begins the container, a 4-byte size follows, and "WEBP" sits at bytes 8 to 11.
  if (starts_with(head, "RIFF") && starts_with(head, "WEBP", 8)) return ImageFormat::webp;
  return std::nullopt;
}

std::optional<ImageFormat> format_from_extension(std::string_view extension) {
  if (extension == "jpg" || extension == "jpeg") return ImageFormat::jpeg;
  if (extension == "png") return ImageFormat::png;
  if (extension == "webp") return ImageFormat::webp;
  if (extension == "gif") return ImageFormat::gif;
  return std::nullopt;
}

std::expected<void, std::string> check_decode_bytes(std::uint64_t bytes) {
  if (bytes > DECODE_MEMORY_LIMIT) return std::unexpected(too_large_text());
  return {};
}

std::expected<void, std::string> check_decode_size(std::uint64_t width, std::uint64_t height,
                                                   std::uint64_t bytes_per_pixel) {
  // Order matters: 70000 x 70000 x 4 passes the width test but fails height > limit / width (70000
  // > 7669), before any product is formed; 8192 x 8192 x 4 gives 67108864 pixels, under limit / 4
  // = 134217728, and passes.
  if (width == 0 || height == 0) return std::unexpected(std::string("the image has no pixels"));
  // Checked step by step so that huge dimensions cannot overflow.
  if (width > DECODE_MEMORY_LIMIT || height > DECODE_MEMORY_LIMIT / width ||
      width * height > DECODE_MEMORY_LIMIT / bytes_per_pixel) {
    return std::unexpected(too_large_text());
  }
  return {};
}

std::expected<DecodedImage, std::string> decode_image(std::FILE* file, ImageFormat format,
                                                      int box) {
  switch (format) {
    case ImageFormat::jpeg: return decode_jpeg(file, box);
    case ImageFormat::png: return decode_png(file);
    case ImageFormat::webp: return decode_webp(file);
    case ImageFormat::gif: return decode_gif(file);
  }
  // Reached only for a value outside the enum; the switch returns for each named format.
  return std::unexpected(std::string("unknown image format"));
}

std::expected<void, std::string> check_image_fits(std::FILE* file, ImageFormat format, int box) {
  switch (format) {
    case ImageFormat::jpeg: return check_jpeg_fits(file, box);
    case ImageFormat::png: return check_png_fits(file);
    case ImageFormat::webp: return check_webp_fits(file);
    case ImageFormat::gif: return check_gif_fits(file);
  }
  return std::unexpected(std::string("unknown image format"));
}

std::expected<ImageSize, std::string> check_image_decodes(std::FILE* file, ImageFormat format) {
  switch (format) {
    case ImageFormat::jpeg: return check_jpeg_decodes(file);
    case ImageFormat::png: return check_png_decodes(file);
    case ImageFormat::webp: return check_webp_decodes(file);
    // With no separate GIF checker, the size comes from a full first-frame decode, whose pixels
    // are built and then dropped.
    case ImageFormat::gif: {
      auto decoded = decode_gif(file);
      if (!decoded) return std::unexpected(decoded.error());
      return decoded->full_size;
    }
  }
  return std::unexpected(std::string("unknown image format"));
}

}  // namespace ardevo
