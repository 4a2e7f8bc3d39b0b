// WebP through libwebp (still images; the stored colour of transparent
// pixels is kept).
#include <webp/decode.h>

#include <cerrno>
#include <vector>

#include "files/messages.h"
#include "files/thumbnails/image_decode.h"

namespace ardevo {
namespace {

const char* status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "invalid WebP data";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported WebP feature";
    case VP8_STATUS_SUSPENDED: return "WebP decoding suspended";
    case VP8_STATUS_USER_ABORT: return "WebP decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the WebP data ends early";
    default: return "WebP decoding failed";
  }
}

}  // namespace

namespace {

// The file's bytes and its still-image features.
struct WebpData {
  std::vector<std::uint8_t> bytes;
  WebPBitstreamFeatures features{};
};

// Reads the file's first bytes into `data` and answers its features. The
// size limit is checked before anything else is refused, so that an image
// too large to decode is told as such whatever else it is.
std::expected<WebPBitstreamFeatures, std::string> read_webp_header(std::FILE* file,
                                                                  std::vector<std::uint8_t>& data) {
  data.resize(64);
  data.resize(std::fread(data.data(), 1, data.size(), file));
  if (std::ferror(file)) return std::unexpected(files_messages::os_error_text(errno));
  WebPBitstreamFeatures features{};
  if (VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
      status != VP8_STATUS_OK) {
    return std::unexpected(std::string(status_text(status)));
  }
  // An animation is decoded onto two canvases of four bytes a pixel (the
  // frame being drawn and the one before it), so its limit counts both.
  const std::uint64_t bytes_per_pixel = features.has_animation ? 8 : features.has_alpha ? 4 : 3;
  if (auto fits = check_decode_size(features.width, features.height, bytes_per_pixel); !fits) {
    return std::unexpected(fits.error());
  }
  if (features.has_animation) {
    return std::unexpected(std::string("animated WebP images are not supported"));
  }
  return features;
}

std::expected<WebpData, std::string> read_webp(std::FILE* file) {
  WebpData read;
  std::vector<std::uint8_t>& data = read.bytes;
  auto features = read_webp_header(file, data);
  if (!features) return std::unexpected(features.error());
  read.features = *features;

  std::uint8_t buffer[64 * 1024];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, file)) {
    data.insert(data.end(), buffer, buffer + got);
    if (data.size() > DECODE_MEMORY_LIMIT) {
      return std::unexpected(std::string("the WebP file is too large"));
    }
  }
  if (std::ferror(file)) return std::unexpected(files_messages::os_error_text(errno));
  return read;
}

}  // namespace

std::expected<DecodedImage, std::string> decode_webp(std::FILE* file) {
  auto read = read_webp(file);
  if (!read) return std::unexpected(read.error());
  const std::vector<std::uint8_t>& data = read->bytes;
  const WebPBitstreamFeatures& features = read->features;

  DecodedImage decoded;
  decoded.full_size = {features.width, features.height};
  decoded.image.size = decoded.full_size;
  const std::size_t stride = static_cast<std::size_t>(features.width) * 3;
  decoded.image.pixels.resize(stride * features.height);
  if (!WebPDecodeRGBInto(data.data(), data.size(), decoded.image.pixels.data(),
                         decoded.image.pixels.size(), static_cast<int>(stride))) {
    return std::unexpected(std::string("invalid WebP data"));
  }
  return decoded;
}

std::expected<ImageSize, std::string> check_webp_decodes(std::FILE* file) {
  auto read = read_webp(file);
  if (!read) return std::unexpected(read.error());
  const WebPBitstreamFeatures& features = read->features;
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::unexpected(std::string("WebP decoding failed"));
  // The whole bitstream is decoded; only the output is shrunk to an eighth.
  config.options.use_scaling = 1;
  config.options.scaled_width = (features.width + 7) / 8;
  config.options.scaled_height = (features.height + 7) / 8;
  config.output.colorspace = MODE_RGB;
  const VP8StatusCode status = WebPDecode(read->bytes.data(), read->bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return std::unexpected(std::string(status_text(status)));
  return ImageSize{features.width, features.height};
}

std::expected<void, std::string> check_webp_fits(std::FILE* file) {
  std::vector<std::uint8_t> head;
  auto features = read_webp_header(file, head);
  if (!features) return std::unexpected(features.error());
  return {};
}

}  // namespace ardevo
