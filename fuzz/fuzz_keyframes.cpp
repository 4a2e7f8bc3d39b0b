// Runs arbitrary text through the three readers of keyframe listings
// (ffprobe's packet and frame CSV, ffmpeg's showinfo lines): every time they
// accept is finite and not negative, and the merged list is ascending with
// the minimum gap.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "media/keyframes.h"

namespace {

template <typename Parser>
void collect(std::string_view text, Parser parse, std::vector<double>& times) {
  ardevo::OutputLines lines(text);
  while (const std::optional<double> time = parse(lines)) {
    if (!std::isfinite(*time) || *time < 0.0) std::abort();
    times.push_back(*time);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<double> times;
  collect(text, ardevo::parse_packet_keyframe, times);
  collect(text, ardevo::parse_frame_keyframe, times);
  collect(text, ardevo::parse_showinfo_keyframe, times);
  const std::vector<double> kept = ardevo::sort_unique_times(times);
  if (times.empty() != kept.empty() || kept.size() > times.size()) std::abort();
  for (std::size_t i = 1; i < kept.size(); ++i) {
    if (!(kept[i] - kept[i - 1] >= 0.0005)) std::abort();
  }
  return 0;
}
