/*
 * Shrinks 8-bit RGB images by area averaging and picks the thumbnail size. axis_weights works out,
 * for one axis, which source indices each target index covers and what share each one gets.
 * area_average builds these tables for both axes. It then runs a horizontal pass into a float
 * buffer with one row per source row and target width. A vertical pass over that buffer follows,
 * and only there are values rounded to bytes.
 */
#include "files/thumbnails/image_pixels.h"

#include <algorithm>
#include <cmath>

namespace ardevo {
namespace {

// For one axis: the source span of each target index with the share of
// every source index it touches.
struct AxisWeights {
  std::vector<int> first;       // first source index of each target index
  std::vector<int> count;       // number of source indices
  std::vector<float> weights;   // count[i] weights per target index, summing to 1
  std::vector<int> offsets;     // start of each target index's weights
};

// Example with source 5 and target 2, so scale is 2.5. Target 0 spans 0 to 2.5: sources 0, 1 and 2
// get weights 0.4, 0.4 and 0.2. Target 1 spans 2.5 to 5: sources 2, 3 and 4 get 0.2, 0.4 and 0.4.
AxisWeights axis_weights(int source, int target) {
  AxisWeights axis;
  const double scale = static_cast<double>(source) / target;
  for (int t = 0; t < target; ++t) {
    const double begin = t * scale;
    // The clamp keeps floating error on the last target from pushing end past the source length.
    const double end = std::min<double>(source, (t + 1) * scale);
    const int first = static_cast<int>(std::floor(begin));
    // ceil(end) - 1 leaves out a source index that is touched for zero length: an end of exactly
    // 2.0 stops at index 1, not 2.
    const int last = std::min(source - 1, static_cast<int>(std::ceil(end)) - 1);
    axis.first.push_back(first);
    axis.count.push_back(last - first + 1);
    axis.offsets.push_back(static_cast<int>(axis.weights.size()));
    for (int s = first; s <= last; ++s) {
      const double covered = std::min<double>(end, s + 1) - std::max<double>(begin, s);
      axis.weights.push_back(static_cast<float>(covered / (end - begin)));
    }
  }
  return axis;
}

}  // namespace

ImageSize thumbnail_size(ImageSize source, int box) {
  if (source.width <= box && source.height <= box) return source;
  // Example with 1000 x 500 in a 320 box: the factor is min(0.32, 0.64) = 0.32, giving 320 x 160.
  const double factor = std::min(static_cast<double>(box) / source.width,
                                 static_cast<double>(box) / source.height);
  auto side = [&](int length) {
    // A very thin image keeps at least one pixel. For 10000 x 10 the factor is 0.032, so the short
    // side is 0.32, which rounds to 0 and becomes 1.
    return std::max(1, static_cast<int>(std::round(length * factor)));
  };
  return {side(source.width), side(source.height)};
}

RgbImage area_average(const RgbImage& source, ImageSize target) {
  // Equal sizes return a copy with no resampling.
  if (source.size == target) return source;
  const int sw = source.size.width;
  const int sh = source.size.height;
  const int tw = target.width;
  const int th = target.height;
  const AxisWeights across = axis_weights(sw, tw);
  const AxisWeights down = axis_weights(sh, th);

  // Horizontal pass into floats, one row per source row.
  std::vector<float> rows(static_cast<std::size_t>(sh) * tw * 3);
  for (int y = 0; y < sh; ++y) {
    const std::uint8_t* in = source.pixels.data() + static_cast<std::size_t>(y) * sw * 3;
    float* out = rows.data() + static_cast<std::size_t>(y) * tw * 3;
    for (int x = 0; x < tw; ++x) {
      float r = 0, g = 0, b = 0;
      const float* w = across.weights.data() + across.offsets[x];
      const std::uint8_t* p = in + static_cast<std::size_t>(across.first[x]) * 3;
      for (int k = 0; k < across.count[x]; ++k, p += 3) {
        r += w[k] * p[0];
        g += w[k] * p[1];
        b += w[k] * p[2];
      }
      out[x * 3] = r;
      out[x * 3 + 1] = g;
      out[x * 3 + 2] = b;
    }
  }

  // Vertical pass.
  RgbImage result{target, std::vector<std::uint8_t>(static_cast<std::size_t>(tw) * th * 3)};
  std::vector<float> sum(static_cast<std::size_t>(tw) * 3);
  for (int y = 0; y < th; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    const float* w = down.weights.data() + down.offsets[y];
    for (int k = 0; k < down.count[y]; ++k) {
      const float* row = rows.data() + static_cast<std::size_t>(down.first[y] + k) * tw * 3;
      for (int i = 0; i < tw * 3; ++i) sum[i] += w[k] * row[i];
    }
    std::uint8_t* out = result.pixels.data() + static_cast<std::size_t>(y) * tw * 3;
    for (int i = 0; i < tw * 3; ++i) {
      // Weights are stored as floats, so a sum of all-255 pixels can land slightly above 255 or
      // below 0. Rounding and then clamping keeps each byte in range.
      out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[i]), 0L, 255L));
    }
  }
  return result;
}

}  // namespace ardevo
