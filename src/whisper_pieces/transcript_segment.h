// One transcript line, as the transcription produces it and the pages show it.
#pragma once

#include <string>

namespace ardevo {

struct TranscriptSegment {
  double start = 0.0;  // seconds from the beginning of the media
  double end = 0.0;
  std::string text;
  bool operator==(const TranscriptSegment&) const = default;
};

}  // namespace ardevo
