// Loudness of the 16 kHz audio in 100 ms frames, and the choices made from it:
// where a piece of at most 30 s ends and whether it holds speech.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ardevo {

inline constexpr std::uint64_t SAMPLES_PER_SECOND = 16'000;
inline constexpr std::uint64_t FRAME_SAMPLES = 1'600;     // 100 ms
inline constexpr std::uint64_t PIECE_SAMPLES = 480'000;   // 30 s
inline constexpr std::uint64_t MIN_TAIL_SAMPLES = 8'000;  // 0.5 s

struct FrameAnalysis {
  std::vector<float> frame_rms;  // one per frame; the last frame may be shorter
  float speech_threshold = 0.003F;
  bool voiced(std::size_t frame) const { return frame_rms[frame] > speech_threshold; }
};

// Frame RMS (sum of squares in float, in sample order) and the speech
// threshold: 0.15 x the 95th-percentile frame, at least 0.003.
FrameAnalysis analyse_frames(std::span<const float> samples);

// Voiced frames in [first, end), with end limited to the frame count.
std::size_t count_voiced_frames(const FrameAnalysis& frames, std::size_t first, std::size_t end);

// The end of the piece starting at `start`: the rest when at most 30 s remain,
// else the centre of the quietest 200 ms window between 20 s and 29.5 s.
std::uint64_t choose_piece_end(std::span<const float> samples, std::uint64_t start);

// Whether [start, end) holds at least three voiced frames (0.3 s of speech).
bool piece_has_speech(const FrameAnalysis& frames, std::uint64_t start, std::uint64_t end);

// Seconds to a sample count: truncated, negative and NaN give 0, values
// beyond the range the largest count.
std::uint64_t seconds_to_samples(double seconds);

}  // namespace ardevo
