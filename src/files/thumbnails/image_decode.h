// Recognising and decoding the four image formats that get thumbnails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/thumbnails/image_pixels.h"

namespace ardevo {

enum class ImageFormat { jpeg, png, webp, gif };

// The format whose signature starts `head` (up to 16 bytes), if any.
std::optional<ImageFormat> format_from_signature(std::span<const std::uint8_t> head);
// The format an extension (lower case, without the dot) names, if any.
std::optional<ImageFormat> format_from_extension(std::string_view extension);

// An image whose decoded pixels would need more than this is refused.
inline constexpr std::uint64_t DECODE_MEMORY_LIMIT = 512ull * 1024 * 1024;

struct DecodedImage {
  ImageSize full_size;  // the image's own size
  RgbImage image;       // 8-bit RGB; alpha dropped without blending
};

// Decodes the image in `file`, read from its current position. A JPEG is
// decoded at the smallest DCT scale whose size is still at least the
// thumbnail size for `box`; the other formats at full size; a GIF's first
// frame on its canvas. Fails with the decoder's text.
std::expected<DecodedImage, std::string> decode_image(std::FILE* file, ImageFormat format,
                                                      int box = THUMBNAIL_BOX);

// Decoders of each format (same contract as decode_image).
std::expected<DecodedImage, std::string> decode_jpeg(std::FILE* file, int box);
std::expected<DecodedImage, std::string> decode_png(std::FILE* file);
std::expected<DecodedImage, std::string> decode_webp(std::FILE* file);
std::expected<DecodedImage, std::string> decode_gif(std::FILE* file);

// Reads the whole image in `file` through its decoder without keeping its
// pixels (each row is decoded into one row's room, so an image of any size is
// checked in little memory) and answers its size. A JPEG of several scans is
// the exception: its decoder keeps the whole image's coefficients, which meet
// the memory limit. Data that ends early is a failure here, unlike in
// decode_image. Fails with the decoder's text.
std::expected<ImageSize, std::string> check_image_decodes(std::FILE* file, ImageFormat format);

// Checkers of each format (same contract as check_image_decodes).
std::expected<ImageSize, std::string> check_jpeg_decodes(std::FILE* file);
std::expected<ImageSize, std::string> check_png_decodes(std::FILE* file);
std::expected<ImageSize, std::string> check_webp_decodes(std::FILE* file);

// Reads no more of `file` than the image's header (for a GIF, up to its first
// frame's) and fails as decode_image would on it: with the size refusal
// before any other failure, else with what stopped the header's reading. An
// image of any size is checked in little memory.
std::expected<void, std::string> check_image_fits(std::FILE* file, ImageFormat format,
                                                  int box = THUMBNAIL_BOX);

// Header checkers of each format (same contract as check_image_fits).
std::expected<void, std::string> check_jpeg_fits(std::FILE* file, int box);
std::expected<void, std::string> check_png_fits(std::FILE* file);
std::expected<void, std::string> check_webp_fits(std::FILE* file);
std::expected<void, std::string> check_gif_fits(std::FILE* file);

// True when `failure`, a decoder's text or a message ending in it, is the
// refusal of an image whose pixels would pass DECODE_MEMORY_LIMIT.
bool is_too_large_to_decode(std::string_view failure);

// The limit check shared by the decoders; fails with a message when
// width x height x bytes_per_pixel exceeds DECODE_MEMORY_LIMIT.
std::expected<void, std::string> check_decode_size(std::uint64_t width, std::uint64_t height,
                                                   std::uint64_t bytes_per_pixel);
// The same limit for a count already in bytes.
std::expected<void, std::string> check_decode_bytes(std::uint64_t bytes);

// Writes `image` as a baseline JPEG of the given quality to `file`.
std::expected<void, std::string> encode_jpeg(const RgbImage& image, std::FILE* file, int quality);

}  // namespace ardevo
