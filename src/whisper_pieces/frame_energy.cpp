/*
 * Splits 16 kHz samples into 100 ms frames, keeps each frame's RMS and a threshold drawn from the
 * loud end of their distribution; piece cutting instead scans raw sample energy so it can place a
 * cut on a 50 ms grid.
 */
#include "whisper_pieces/frame_energy.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ardevo {

namespace {

// Offsets in samples from the piece start, searched in CUT_WINDOW windows every CUT_STEP.
constexpr std::uint64_t CUT_SEARCH_FROM = 320'000;  // 20 s into the piece
constexpr std::uint64_t CUT_SEARCH_TO = 472'000;    // 29.5 s
constexpr std::uint64_t CUT_WINDOW = 3'200;         // 200 ms
constexpr std::uint64_t CUT_STEP = 800;             // 50 ms

}  // namespace

FrameAnalysis analyse_frames(std::span<const float> samples) {
  FrameAnalysis analysis;
  // Rounded up: 3,300 samples give 3 frames, the last holding 100.
  const std::size_t count = (samples.size() + FRAME_SAMPLES - 1) / FRAME_SAMPLES;
  analysis.frame_rms.reserve(count);
  for (std::size_t frame = 0; frame < count; ++frame) {
    const std::size_t first = frame * FRAME_SAMPLES;
    const std::size_t end = std::min<std::size_t>(first + FRAME_SAMPLES, samples.size());
    float sum = 0.0F;
    for (std::size_t i = first; i < end; ++i) sum += samples[i] * samples[i];
    analysis.frame_rms.push_back(std::sqrt(sum / static_cast<float>(end - first)));
  }
  if (count > 0) {
    std::vector<float> sorted = analysis.frame_rms;
    // For 10 frames rank is 9, the loudest; nth_element works on a copy so frame_rms keeps time
    // order.
    const std::size_t rank = count * 95 / 100;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank),
                     sorted.end());
    analysis.speech_threshold = std::max(sorted[rank] * 0.15F, 0.003F);
  }
  return analysis;
}

std::size_t count_voiced_frames(const FrameAnalysis& frames, std::size_t first, std::size_t end) {
  end = std::min(end, frames.frame_rms.size());
  std::size_t count = 0;
  for (std::size_t frame = first; frame < end; ++frame) {
    if (frames.voiced(frame)) ++count;
  }
  return count;
}

std::uint64_t choose_piece_end(std::span<const float> samples, std::uint64_t start) {
  const std::uint64_t n = samples.size();
  if (n - start < PIECE_SAMPLES + 1) return n;
  const std::uint64_t limit = std::min(n, start + CUT_SEARCH_TO);
  float best = std::numeric_limits<float>::max();
  std::uint64_t best_start = 0;
  bool found = false;
  for (std::uint64_t window = start + CUT_SEARCH_FROM; window + CUT_WINDOW <= limit;
       window += CUT_STEP) {
    float energy = 0.0F;
    for (std::uint64_t i = window; i < window + CUT_WINDOW; ++i) energy += samples[i] * samples[i];
    // Strict less keeps the earliest of equally quiet windows.
    if (energy < best) {
      best = energy;
      best_start = window;
      found = true;
    }
  }
  // The cut lands mid-window: a quietest window at start + 400,000 ends the piece at start +
  // 401,600.
  return found ? best_start + CUT_WINDOW / 2 : start + PIECE_SAMPLES;
}

bool piece_has_speech(const FrameAnalysis& frames, std::uint64_t start, std::uint64_t end) {
  const std::size_t first = start / FRAME_SAMPLES;
  // Rounded up, so a partly covered last frame still counts.
  const std::size_t last = (end + FRAME_SAMPLES - 1) / FRAME_SAMPLES;
  const double voiced_seconds = static_cast<double>(count_voiced_frames(frames, first, last)) * 0.1;
  return voiced_seconds >= 0.3;
}

std::uint64_t seconds_to_samples(double seconds) {
  const double samples = seconds * static_cast<double>(SAMPLES_PER_SECOND);
  // Written as a negated comparison so NaN, which fails every comparison, also yields 0.
  if (!(samples > 0.0)) return 0;
  // 2^64 is the first value a uint64 can't hold, and converting it or more would be undefined.
  if (samples >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(samples);
}

}  // namespace ardevo
