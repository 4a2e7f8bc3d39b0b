// Sniffs and decodes arbitrary bytes as the thumbnailer does, then shrinks the
// picture to its thumbnail; checks the same bytes as the upscaler's result
// check does. Bytes without a known signature go to the decoder
// the first byte picks, as a file named like an image reaches its decoder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "files/thumbnails/image_decode.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

bool holds_its_pixels(const ardevo::RgbImage& image) {
  return image.size.width > 0 && image.size.height > 0 &&
         image.pixels.size() ==
             static_cast<std::size_t>(image.size.width) * image.size.height * 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::span<const std::uint8_t> bytes(data, size);
  auto format = ardevo::format_from_signature(bytes.first(std::min<std::size_t>(16, size)));
  if (!format) {
    format = static_cast<ardevo::ImageFormat>(bytes[0] % 4);
    bytes = bytes.subspan(1);
  }
  std::unique_ptr<std::FILE, FileCloser> file(
      fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
  if (!file) return 0;
  // The low-memory check reads the same bytes and reports the same size
  // whenever both succeed.
  const auto checked = ardevo::check_image_decodes(file.get(), *format);
  std::rewind(file.get());
  const auto decoded = ardevo::decode_image(file.get(), *format);
  if (checked && decoded && *checked != decoded->full_size) std::abort();
  if (!decoded) return 0;
  if (!holds_its_pixels(decoded->image) || decoded->full_size.width < decoded->image.size.width ||
      decoded->full_size.height < decoded->image.size.height) {
    std::abort();
  }
  const ardevo::ImageSize target = ardevo::thumbnail_size(decoded->full_size);
  const ardevo::RgbImage thumbnail = ardevo::area_average(decoded->image, target);
  if (!holds_its_pixels(thumbnail) || thumbnail.size != target ||
      target.width > ardevo::THUMBNAIL_BOX || target.height > ardevo::THUMBNAIL_BOX) {
    std::abort();
  }
  return 0;
}
