// Image thumbnails: cached JPEGs of at most 320 x 320 pixels.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "core/ascii.h"
#include "core/file_checks.h"
#include "core/handles.h"
#include "files/media_kind.h"
#include "files/thumbnails/image_decode.h"
#include "files/thumbnails/thumbnail_cache.h"
#include "files/thumbnails/thumbnail_messages.h"
#include "files/thumbnails/thumbnails.h"
#include "shell/shell.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = thumbnail_messages;

constexpr int JPEG_QUALITY = 82;

// The lower-cased extension when it names one of the four formats.
std::optional<ImageFormat> thumbnail_format_by_name(const std::string& path) {
  auto extension = path_extension(path);
  if (!extension) return std::nullopt;
  return format_from_extension(lower_ascii(*extension));
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// The source opened at its start, with its format: the content decides, the
// name only when no signature matches.
struct SourceImage {
  FileHandle file;
  ImageFormat format;
};

std::expected<SourceImage, std::string> open_source(const std::string& source) {
  FileHandle file(std::fopen(source.c_str(), "rbe"));
  if (!file) return std::unexpected(msg::text(msg::CANNOT_OPEN_IMAGE, msg::os_error_text(errno)));
  std::uint8_t head[16];
  const std::size_t got = std::fread(head, 1, sizeof head, file.get());
  if (std::ferror(file.get()) || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    return std::unexpected(msg::text(msg::CANNOT_DETECT_FORMAT, msg::os_error_text(errno)));
  }
  auto format = format_from_signature({head, got});
  if (!format) format = thumbnail_format_by_name(source);
  if (!format) {
    return std::unexpected(msg::text(msg::CANNOT_READ_IMAGE, "the image format is not recognised"));
  }
  return SourceImage{std::move(file), *format};
}

std::expected<DecodedImage, std::string> read_source(const std::string& source) {
  auto opened = open_source(source);
  if (!opened) return std::unexpected(opened.error());
  auto decoded = decode_image(opened->file.get(), opened->format);
  if (!decoded) return std::unexpected(msg::text(msg::CANNOT_READ_IMAGE, decoded.error()));
  return decoded;
}

// The refusal of a source whose pixels the decode would not hold, read from
// its header alone; nothing when it fits or its header tells nothing.
std::optional<std::string> size_refusal(const std::string& source) {
  auto opened = open_source(source);
  if (!opened) return std::nullopt;
  auto fits = check_image_fits(opened->file.get(), opened->format);
  if (fits || !is_too_large_to_decode(fits.error())) return std::nullopt;
  return msg::text(msg::CANNOT_READ_IMAGE, fits.error());
}

// Encodes into a fresh file beside `target` and renames it over `target`, so
// a reader never finds a half-written thumbnail.
std::expected<void, std::string> write_thumbnail(const RgbImage& image, const fs::path& target) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) {
    return std::unexpected(msg::text(msg::CANNOT_CREATE_CACHE_FOLDER, msg::os_error_text(error)));
  }
  const fs::path partial = render_path_beside(target);
  auto fail = [&](const std::string& cause) {
    remove_quietly(partial);
    return std::unexpected(msg::text(msg::CANNOT_WRITE_THUMBNAIL, cause));
  };
  FileHandle file(std::fopen(partial.c_str(), "wbxe"));
  if (!file) return fail(msg::os_error_text(errno));
  if (auto encoded = encode_jpeg(image, file.get(), JPEG_QUALITY); !encoded) {
    return fail(encoded.error());
  }
  if (std::fclose(file.release()) != 0) return fail(msg::os_error_text(errno));
  fs::rename(partial, target, error);
  if (error) return fail(msg::os_error_text(error));
  return {};
}

std::expected<void, std::string> render_thumbnail(const std::string& source,
                                                  const fs::path& target) {
  auto decoded = read_source(source);
  if (!decoded) return std::unexpected(decoded.error());
  const RgbImage thumbnail = area_average(decoded->image, thumbnail_size(decoded->full_size));
  return write_thumbnail(thumbnail, target);
}

std::expected<std::string, std::string> cached_or_rendered_thumbnail(Shell& shell,
                                                                    const std::string& path) {
  if (!thumbnail_format_by_name(path)) {
    return std::unexpected(msg::text(msg::FORMAT_NOT_THUMBNAILED));
  }
  auto stamp = read_file_stamp(path);
  if (!stamp) {
    return std::unexpected(msg::text(msg::CANNOT_READ_FILE_INFO, msg::os_error_text(stamp.error())));
  }

  const fs::path bucket = folder_thumbs_root() / thumbnail_bucket_name(path);
  std::error_code error;
  fs::create_directories(bucket, error);
  if (error) {
    return std::unexpected(msg::text(msg::CANNOT_CREATE_CACHE_FOLDER, msg::os_error_text(error)));
  }
  const fs::path target = bucket / (thumbnail_cache_key(path, *stamp) + ".jpg");

  if (!is_usable_cache_file(target)) {
    fs::remove_all(target, error);
    if (auto rendered = render_thumbnail(path, target); !rendered) {
      remove_quietly(target);
      return std::unexpected(rendered.error());
    }
  }
  if (auto allowed = shell.allow_file(target); !allowed) return std::unexpected(allowed.error());
  return target.string();
}

}  // namespace

std::expected<std::string, std::string> make_image_thumbnail(Shell& shell,
                                                             const std::string& path) {
  // Only regular files are opened, so a pipe or device named like an image
  // cannot hold a worker.
  if (!is_existing_regular_file(path)) return std::unexpected(msg::text(msg::IMAGE_NOT_FOUND));
  auto thumbnail = cached_or_rendered_thumbnail(shell, path);
  // An image too large to decode is told as such whatever else refused it
  // (its name, an animation, a cache that cannot be written): the page shows
  // the file itself after other refusals and would decode all its pixels.
  // A usable cached thumbnail is answered without reading the source.
  if (!thumbnail && !is_too_large_to_decode(thumbnail.error())) {
    if (auto refusal = size_refusal(path)) return std::unexpected(*refusal);
  }
  return thumbnail;
}

}  // namespace ardevo
