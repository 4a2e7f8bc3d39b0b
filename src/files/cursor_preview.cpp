/*
 * Turns a .cur file into PNG bytes for a preview. The file is read up to TEXT_FILE_LIMIT and
 * parsed by decode_cursor. A PNG entry is returned unchanged, and a decoded bitmap is encoded with
 * libpng's simplified in-memory writer.
 */
#include "files/cursor_preview.h"

#include <png.h>

#include <cstring>

#include "core/ascii.h"
#include "core/file_checks.h"
#include "files/cursor_decode.h"
#include "files/file_io.h"
#include "files/media_kind.h"
#include "files/messages.h"
#include "files/text_encoding.h"

namespace ardevo {

namespace msg = files_messages;

std::expected<std::vector<std::uint8_t>, std::string> encode_cursor_png(
    std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  // The pixel buffer must hold exactly width × height × 4 bytes before libpng reads it.
  if (rgba.size() != std::size_t{width} * height * 4) {
    return std::unexpected(msg::text(msg::CANNOT_READ_CURSOR, "pixel buffer size mismatch"));
  }
  png_alloc_size_t size = 0;
  // The first call, with a null buffer, only reports the needed size in size. The second call
  // writes into a buffer of that size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
    const std::string reason = image.message;
    png_image_free(&image);
    return std::unexpected(msg::text(msg::CANNOT_READ_CURSOR, reason));
  }
  std::vector<std::uint8_t> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) {
    const std::string reason = image.message;
    png_image_free(&image);
    return std::unexpected(msg::text(msg::CANNOT_READ_CURSOR, reason));
  }
  // The buffer is cut to the size the second call reports.
  png.resize(size);
  return png;
}

std::expected<std::vector<std::uint8_t>, std::string> read_cursor_png(std::string_view path) {
  // A wrong extension, in any ASCII case, and a missing or non-regular file give the same
  // not-found message.
  const auto extension = path_extension(path);
  if (!extension || !equals_ignoring_ascii_case(*extension, "cur") ||
      !is_existing_regular_file(path)) {
    return std::unexpected(msg::text(msg::CURSOR_NOT_FOUND));
  }
  auto bytes = read_file_limited(path, TEXT_FILE_LIMIT);
  if (!bytes) {
    if (bytes.error().too_large) return std::unexpected(msg::text(msg::CURSOR_TOO_LARGE));
    return std::unexpected(
        msg::text(msg::CANNOT_READ_CURSOR, msg::os_error_text(bytes.error().error_number)));
  }
  auto picture = decode_cursor(*bytes);
  if (!picture) return std::unexpected(msg::text(msg::CANNOT_READ_CURSOR));
  // A PNG entry is returned unchanged, without encoding it again.
  if (picture->png) return std::move(*picture->png);
  return encode_cursor_png(picture->width, picture->height, picture->rgba);
}

}  // namespace ardevo
