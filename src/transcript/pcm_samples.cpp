/*
 * Collects raw float bytes arriving in chunks of any size into samples stored in fixed-size
 * blocks, then joins them into one vector. append copies whole samples straight into the last
 * block. A sample split across two chunks is carried in a four-byte partial buffer until it is
 * complete. take_all concatenates the blocks and leaves the object empty for reuse.
 */
#include "transcript/pcm_samples.h"

#include <algorithm>
#include <cstring>

namespace ardevo {

// A block size of zero becomes one, so block_with_room always yields a block with room for another
// sample.
PcmSamples::PcmSamples(std::size_t block_samples) : block_samples_(std::max<std::size_t>(1, block_samples)) {}

std::vector<float>& PcmSamples::block_with_room() {
  if (blocks_.empty() || blocks_.back().size() == block_samples_) {
    blocks_.emplace_back().reserve(block_samples_);
  }
  return blocks_.back();
}

void PcmSamples::append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // Bytes go through the partial buffer while a sample is half-filled or fewer than four bytes
    // remain. For example, a 6-byte chunk stores one sample directly and leaves 2 bytes pending.
    if (partial_size_ > 0 || bytes.size() < sizeof(float)) {
      const std::size_t take = std::min(sizeof(float) - partial_size_, bytes.size());
      std::memcpy(partial_ + partial_size_, bytes.data(), take);
      partial_size_ += take;
      bytes = bytes.subspan(take);
      if (partial_size_ == sizeof(float)) {
        float sample;
        std::memcpy(&sample, partial_, sizeof sample);
        block_with_room().push_back(sample);
        ++total_;
        partial_size_ = 0;
      }
      continue;
    }
    std::vector<float>& block = block_with_room();
    // Copies as many whole samples as fit in the current block; the rest waits for the next pass,
    // which opens a new block.
    const std::size_t count = std::min(block_samples_ - block.size(), bytes.size() / sizeof(float));
    const std::size_t at = block.size();
    block.resize(at + count);
    std::memcpy(block.data() + at, bytes.data(), count * sizeof(float));
    total_ += count;
    bytes = bytes.subspan(count * sizeof(float));
  }
}

std::vector<float> PcmSamples::take_all() {
  std::vector<float> samples;
  samples.reserve(total_);
  for (auto& block : blocks_) {
    samples.insert(samples.end(), block.begin(), block.end());
    // Swapping with an empty vector frees each block as soon as it is copied, rather than only
    // once every block has been copied.
    std::vector<float>().swap(block);
  }
  blocks_.clear();
  total_ = 0;
  return samples;
}

}  // namespace ardevo
