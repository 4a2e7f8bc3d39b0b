// Reads arbitrary bytes as a request to the caption bridge, cut into reads of
// a size the first byte picks, and a complete request's body as a caption
// payload fed to the caption state, as the bridge does. The reader keeps its
// limits (head, body), the body matches its Content-Length, and every record
// the captions publish matches its job and carries trimmed, non-blank text.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/utf8_text.h"
#include "live_translate/bridge_request.h"
#include "live_translate/caption_payload.h"
#include "live_translate/caption_words.h"

namespace {

using namespace ardevo::live;

void check(const std::vector<LiveSegment>& segments, const std::vector<TranslateJob>& jobs) {
  if (segments.size() != jobs.size()) std::abort();
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].text.empty() || segments[i].source != jobs[i].text || segments[i].id != jobs[i].id) std::abort();
    if (ardevo::trim_unicode_whitespace(jobs[i].text).size() != jobs[i].text.size()) std::abort();
    if (segments[i].origin != std::string(ORIGIN_YOUTUBE)) std::abort();
  }
}

CaptionTracker& tracker() {
  // Kept across inputs so that posts meet earlier posts' words.
  static CaptionTracker state;
  return state;
}

void feed_caption(std::string_view body) {
  auto payload = read_caption_payload(body);
  if (!payload) return;
  static auto now = std::chrono::steady_clock::time_point{};
  now += std::chrono::milliseconds(700);
  CaptionUpdate update = tracker().on_post(*payload, now);
  if (update.has_text && payload->paused) std::abort();
  check(update.segments, update.jobs);
  std::vector<LiveSegment> segments;
  std::vector<TranslateJob> jobs;
  tracker().on_tick(now + std::chrono::milliseconds(1300), segments, jobs);
  check(segments, jobs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  BridgeRequestReader reader;
  std::size_t fed = 0;
  while (fed < input.size() && reader.state() == BridgeRequestReader::State::need_more) {
    reader.feed(input.substr(fed, piece));
    fed += piece;
  }
  if (reader.state() == BridgeRequestReader::State::need_more) reader.end_of_stream();
  if (reader.state() == BridgeRequestReader::State::complete) {
    const BridgeRequest& request = reader.request();
    if (request.content_length > REQUEST_BODY_LIMIT || request.body.size() != request.content_length) std::abort();
    if (request.method.empty() || request.path.empty()) std::abort();
    (void)route_bridge_request(request, "token");
    feed_caption(request.body);
  }
  // The whole input as a body too, so payloads are reached without a head.
  feed_caption(input);
  return 0;
}
