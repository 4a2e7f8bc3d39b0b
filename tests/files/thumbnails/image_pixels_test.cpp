/*
 * Tests thumbnail_size, which fits a size within 320x320, and area_average, which shrinks an RGB
 * image by making each target pixel the mean of the source area it covers, with a partly covered
 * source pixel weighted by its share.
 */
#include "files/thumbnails/image_pixels.h"

#include <gtest/gtest.h>

namespace ardevo {
namespace {

TEST(ThumbnailSize, shrinks_to_fit_320_and_keeps_fitting_images) {
  struct Case {
    ImageSize source;
    ImageSize expected;
  };
  // The longer side becomes 320 and the shorter is scaled to match, rounded to nearest but never
  // below one: 333x320 gives 307.5 and so 308, 1000x3 gives 0.96 and so 1, 5000x1 gives 0.064 and
  // keeps 1.
  const Case cases[] = {
      {{4000, 3000}, {320, 240}}, {{1000, 10}, {320, 3}},   {{5000, 1}, {320, 1}},
      {{320, 200}, {320, 200}},   {{321, 321}, {320, 320}}, {{320, 320}, {320, 320}},
      {{10, 1000}, {3, 320}},     {{641, 1}, {320, 1}},     {{1, 1}, {1, 1}},
      {{3000, 4000}, {240, 320}}, {{1000, 3}, {320, 1}},    {{333, 320}, {320, 308}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(thumbnail_size(c.source), c.expected)
        << c.source.width << "x" << c.source.height;
  }
}

// Every row repeats the given grey levels, each written to all three channels.
RgbImage grey_row(std::vector<std::uint8_t> values, int height = 1) {
  RgbImage image{{static_cast<int>(values.size()), height}, {}};
  for (int y = 0; y < height; ++y) {
    for (auto v : values) image.pixels.insert(image.pixels.end(), {v, v, v});
  }
  return image;
}

TEST(AreaAverage, whole_blocks_average_their_pixels) {
  RgbImage source{{4, 2}, {0, 0, 0, 100, 100, 100, 10, 20, 30, 30, 40, 50,
                           200, 200, 200, 100, 100, 100, 50, 60, 70, 70, 80, 90}};
  // Each target pixel covers a 2x2 block: the first holds 0, 100, 200 and 100 in every channel,
  // which averages to 100.
  RgbImage result = area_average(source, {2, 1});
  EXPECT_EQ(result.size, (ImageSize{2, 1}));
  EXPECT_EQ(result.pixels, (std::vector<std::uint8_t>{100, 100, 100, 40, 50, 60}));
}

TEST(AreaAverage, partly_covered_pixels_count_by_their_share) {
  // 3 -> 2: the first target pixel covers 1 and a half source pixels.
  RgbImage result = area_average(grey_row({0, 90, 180}), {2, 1});
  // First pixel: (0*1 + 90*0.5) / 1.5 = 30; second: (90*0.5 + 180*1) / 1.5 = 150.
  EXPECT_EQ(result.pixels, (std::vector<std::uint8_t>{30, 30, 30, 150, 150, 150}));
  // The same along the other axis.
  RgbImage column{{1, 3}, {0, 0, 0, 90, 90, 90, 180, 180, 180}};
  EXPECT_EQ(area_average(column, {1, 2}).pixels,
            (std::vector<std::uint8_t>{30, 30, 30, 150, 150, 150}));
}

TEST(AreaAverage, same_size_is_unchanged) {
  RgbImage source = grey_row({1, 2, 3}, 2);
  EXPECT_EQ(area_average(source, source.size).pixels, source.pixels);
}

}  // namespace
}  // namespace ardevo
