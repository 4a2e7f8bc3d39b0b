// Waveform data for the audio player: a file's raw bytes, and peaks computed
// from ffmpeg's 8 kHz mono decode while it streams in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace ardevo {

struct FfmpegReady;

inline constexpr std::uint64_t MAX_PEAK_COUNT = 8192;
inline constexpr std::uint64_t MAX_WAVEFORM_BYTES = 67'108'864;
inline constexpr std::size_t SAMPLES_PER_BLOCK = 32;

// Reduces a stream of little-endian f32 samples to the largest absolute value
// of each block of 32 samples; the samples themselves are not kept.
class BlockMaxima {
 public:
  // Takes the next bytes of the stream; a sample may straddle two calls.
  void feed(std::span<const std::uint8_t> bytes);
  // Closes an unfinished block; 1 to 3 bytes left over are dropped.
  std::vector<float> finish() &&;

 private:
  void take_sample(float value);

  std::vector<float> maxima_;
  std::uint8_t carry_[4] = {};
  std::size_t carry_size_ = 0;
  float block_max_ = 0.0F;
  std::size_t block_samples_ = 0;
};

// `peak_count` slices of the block maxima, each the largest block in it,
// divided by the largest of all (all zero when that is 0).
std::vector<float> rebin_peaks(std::span<const float> block_maxima, std::size_t peak_count);

std::expected<std::vector<float>, std::string> waveform_peaks_blocking(FfmpegReady& ready,
                                                                       const std::string& path,
                                                                       std::size_t peak_count);
std::expected<std::vector<std::uint8_t>, std::string> read_waveform_blocking(
    const std::string& path, std::uint64_t max_bytes);

}  // namespace ardevo
