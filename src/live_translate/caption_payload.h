// The body of a caption post: {text, video_id, paused, epoch}, or the same
// values as an array.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ardevo::live {

struct CaptionPayload {
  std::string text;
  std::string video_id;
  bool paused = false;
  std::int64_t epoch = 0;
  bool operator==(const CaptionPayload&) const = default;
};

// Nothing for an invalid body: not JSON, trailing text, a known field twice
// or of the wrong type (null, a float or a number beyond 64 signed bits for
// the epoch), text or video_id missing, or more than four array values.
std::optional<CaptionPayload> read_caption_payload(std::string_view body);

}  // namespace ardevo::live
