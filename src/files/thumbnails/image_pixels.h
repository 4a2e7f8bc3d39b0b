// 8-bit RGB pixels and the thumbnail's size rule.
#pragma once

#include <cstdint>
#include <vector>

namespace ardevo {

struct ImageSize {
  int width = 0;
  int height = 0;
  bool operator==(const ImageSize&) const = default;
};

// Rows top to bottom, three bytes per pixel, no padding.
struct RgbImage {
  ImageSize size;
  std::vector<std::uint8_t> pixels;
};

// The largest thumbnail side.
inline constexpr int THUMBNAIL_BOX = 320;

// An image wider or taller than `box` shrinks to fit, keeping its aspect
// ratio: each side times min(box / width, box / height), rounded half away
// from zero and at least 1. A fitting image keeps its size.
ImageSize thumbnail_size(ImageSize source, int box = THUMBNAIL_BOX);

// Each target pixel is the average of the source area it covers, partly
// covered source pixels weighted by their share.
RgbImage area_average(const RgbImage& source, ImageSize target);

}  // namespace ardevo
