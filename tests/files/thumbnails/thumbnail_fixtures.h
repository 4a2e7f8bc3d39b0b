// Fixtures for the thumbnail tests: a private cache and data folder, image
// files written by the test, and a shell whose grants can fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fakes/recording_shell.h"
#include "files/test_support.h"
#include "files/thumbnails/image_pixels.h"

namespace ardevo::testing::thumbs {

using EnvOverride = ScopedEnv;

// A recording shell whose asset grants fail with a given text when asked.
class GrantShell : public RecordingShell {
 public:
  std::optional<std::string> grant_failure;
  std::expected<void, std::string> allow_file(const std::filesystem::path& file) override {
    if (grant_failure) return std::unexpected(*grant_failure);
    return RecordingShell::allow_file(file);
  }
};

// The cache and data folders point into a fresh temporary folder.
class ThumbnailTest : public ::testing::Test {
 protected:
  ThumbnailTest();
  std::filesystem::path cache_dir() const;  // .../com.tovaro.velparo.free
  std::filesystem::path folder_thumbs() const { return cache_dir() / "folder-thumbs"; }
  std::filesystem::path video_thumbs() const { return cache_dir() / "video-thumbs"; }
  // Every regular file below `dir`.
  static std::vector<std::filesystem::path> files_below(const std::filesystem::path& dir);

  TempDir temp_;
  GrantShell shell_;

 private:
  EnvOverride cache_env_;
  EnvOverride data_env_;
};

RgbImage solid_image(ImageSize size, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// One-pixel black and white squares.
RgbImage checkerboard(ImageSize size);

void write_jpeg(const std::filesystem::path& path, const RgbImage& image, int quality = 95);
// channels: 3 (RGB) or 4 (RGBA).
void write_png(const std::filesystem::path& path, ImageSize size, int channels,
               const std::vector<std::uint8_t>& pixels);
// A palette PNG whose entries are RGBA (so transparency goes into tRNS);
// `indices` holds one palette index per pixel.
void write_palette_png(const std::filesystem::path& path, ImageSize size,
                       const std::vector<std::uint8_t>& rgba_palette,
                       const std::vector<std::uint8_t>& indices);
// An 8-bit grey PNG.
void write_grey_png(const std::filesystem::path& path, ImageSize size, std::uint8_t level);
void write_webp(const std::filesystem::path& path, const RgbImage& image);
// A 20000 x 10000 RGB PNG (600 MB of pixels) of a header and an empty data
// chunk: refused as too large to decode from the header alone.
void write_png_over_the_memory_limit(const std::filesystem::path& path);
// A progressive grey JPEG of side x side pixels: one DC scan in which every
// block keeps the level 128. Its decode holds side^2 x 2 bytes of
// coefficients (538 MB for 16400).
void write_progressive_grey_jpeg(const std::filesystem::path& path, int side);
// The headers of an animated WebP (VP8X and ANIM, alpha flagged) whose canvas
// is `size`, and no frame.
void write_animated_webp_headers(const std::filesystem::path& path, ImageSize size);
// A GIF whose logical screen is `size`, cut inside the block that follows it.
void write_gif_cut_after_its_screen(const std::filesystem::path& path, ImageSize size);
// A GIF of `size` with a palette of (red, green, blue, black), one frame at
// `frame_offset` of `frame_size` filled with `index`; `transparent` marks
// one palette index as transparent. A second frame of green follows.
void write_gif(const std::filesystem::path& path, ImageSize size, ImageSize frame_offset,
               ImageSize frame_size, int index, std::optional<int> transparent);

// The JPEG's pixels at full size.
RgbImage read_jpeg(const std::filesystem::path& path);
// The first value of the first quantisation table, and whether the frame is
// baseline (SOF0).
struct JpegTraits {
  int first_luma_quantizer = -1;
  bool baseline = false;
};
JpegTraits jpeg_traits(const std::filesystem::path& path);

// Sets a file's last-write time.
void set_modified(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds = 0);

}  // namespace ardevo::testing::thumbs
