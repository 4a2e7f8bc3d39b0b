// The samples of ffmpeg's f32le output (this machine's order), gathered as
// they arrive in pieces of any length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ardevo {

// Samples are kept in blocks (64 MiB by default). A block that large is a
// mapping of its own, so a freed block goes back to the system at once;
// moving the blocks into one vector at the end, freeing each as it is copied,
// keeps the peak at the samples once plus one block, where one growing vector
// would hold up to three times them while it moves to a larger place.
class PcmSamples {
 public:
  static constexpr std::size_t DEFAULT_BLOCK_SAMPLES = (std::size_t{64} << 20) / sizeof(float);

  explicit PcmSamples(std::size_t block_samples = DEFAULT_BLOCK_SAMPLES);

  // Adds the bytes; a sample split between two pieces is completed by the
  // next one.
  void append(std::span<const std::uint8_t> bytes);
  // Whole samples so far.
  std::size_t count() const { return total_; }
  // All whole samples in order; leaves this empty.
  std::vector<float> take_all();

 private:
  std::vector<float>& block_with_room();

  std::size_t block_samples_;
  std::vector<std::vector<float>> blocks_;
  std::size_t total_ = 0;
  std::uint8_t partial_[sizeof(float)] = {};
  std::size_t partial_size_ = 0;
};

}  // namespace ardevo
