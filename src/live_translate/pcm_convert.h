// Captured audio to what the speech server takes: mono, 16,000 samples per
// second, signed 16-bit. Each output sample is the plain average of the frame
// means of a run of input frames; the runs follow the fractional rate ratio,
// whose remainder is carried from one buffer to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ardevo::live {

inline constexpr std::uint32_t SPEECH_SAMPLE_RATE = 16000;

// The sample types a capture stream may deliver that are taken as they are.
enum class SampleType { f32, i16 };

class PcmConverter {
 public:
  PcmConverter(std::uint32_t rate, std::uint32_t channels);

  // Converts one buffer of interleaved samples. Samples of an unfinished
  // last frame are dropped; the run in progress carries on into the next call.
  std::vector<std::int16_t> convert(std::span<const float> samples);
  std::vector<std::int16_t> convert(std::span<const std::int16_t> samples);

  // Raw little-endian bytes as the capture delivers them; trailing bytes that
  // make no whole sample are dropped.
  std::vector<std::int16_t> convert_bytes(SampleType type, std::span<const std::byte> bytes);

 private:
  template <class Sample>
  std::vector<std::int16_t> convert_samples(std::span<const Sample> samples);

  double ratio_;
  double phase_ = 0.0;
  float frame_sum_ = 0.0F;
  std::uint32_t frame_count_ = 0;
  std::uint32_t channels_;
};

}  // namespace ardevo::live
