/*
 * Implements the converter. Each buffer's interleaved samples are averaged across channels into
 * frames, and frames are summed until the phase reaches the rate ratio; their mean then becomes
 * one 16-bit output sample. Phase, frame sum and frame count live in the object between calls, so
 * one converter must be fed one stream, in order.
 */
#include "live_translate/pcm_convert.h"

#include <cmath>
#include <cstring>

namespace ardevo::live {
namespace {

float to_float(float sample) { return sample; }
// Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
float to_float(std::int16_t sample) { return static_cast<float>(sample) / 32768.0F; }

std::int16_t to_s16(float value) {
  if (std::isnan(value)) return 0;
  if (value > 1.0F) value = 1.0F;
  if (value < -1.0F) value = -1.0F;
  // Example: 0.5 gives 16383.5, which becomes 16383, and -1.0 gives -32767, so -32768 is never
  // produced.
  return static_cast<std::int16_t>(value * 32767.0F);  // truncated toward zero
}

}  // namespace

PcmConverter::PcmConverter(std::uint32_t rate, std::uint32_t channels)
    : ratio_(static_cast<double>(rate) / SPEECH_SAMPLE_RATE), channels_(channels) {}

template <class Sample>
std::vector<std::int16_t> PcmConverter::convert_samples(std::span<const Sample> samples) {
  std::vector<std::int16_t> out;
  out.reserve(samples.size() / 2);
  // A channel count of zero is treated as mono, so every sample becomes its own frame.
  const std::uint32_t per_frame = channels_ == 0 ? 1 : channels_;
  float channel_sum = 0.0F;
  std::uint32_t summed = 0;
  for (Sample sample : samples) {
    channel_sum += to_float(sample);
    // channel_sum and summed are locals, so samples of a frame cut off at the end of a buffer are
    // lost rather than joined with the next call.
    if (++summed < per_frame) continue;
    frame_sum_ += channel_sum / static_cast<float>(per_frame);
    ++frame_count_;
    phase_ += 1.0;
    channel_sum = 0.0F;
    summed = 0;
    // Example: at 48000 Hz the ratio is 3, so every third frame produces a sample and the phase
    // returns to 0. At 44100 Hz the ratio is 2.75625, and the leftover phase carries into the next
    // run and the next buffer.
    if (phase_ < ratio_) continue;
    // The guard only matters if frame_count_ is zero; just above, it was incremented.
    float value = frame_count_ == 0 ? 0.0F : frame_sum_ / static_cast<float>(frame_count_);
    out.push_back(to_s16(value));
    phase_ -= ratio_;
    frame_sum_ = 0.0F;
    frame_count_ = 0;
    // Below 16 kHz one frame stands for more than one output sample.
    while (ratio_ > 0.0 && phase_ >= ratio_) {
      out.push_back(0);
      phase_ -= ratio_;
    }
  }
  return out;
}

std::vector<std::int16_t> PcmConverter::convert(std::span<const float> samples) {
  return convert_samples(samples);
}

std::vector<std::int16_t> PcmConverter::convert(std::span<const std::int16_t> samples) {
  return convert_samples(samples);
}

std::vector<std::int16_t> PcmConverter::convert_bytes(SampleType type, std::span<const std::byte> bytes) {
  // Copied out because capture buffers carry no alignment promise.
  if (type == SampleType::f32) {
    // Integer division drops trailing bytes that make no whole sample, and memcpy copies only the
    // whole samples.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return convert(std::span<const float>(samples));
  }
  std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
  return convert(std::span<const std::int16_t>(samples));
}

}  // namespace ardevo::live
