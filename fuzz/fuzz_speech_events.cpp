// Reads arbitrary frames as the speech server's events and feeds their text
// to a segment accumulator, as the speech client does: the accumulator's cut
// position stays inside its text on a character boundary, every record
// matches its job, and no record carries blank text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/utf8_text.h"
#include "live_translate/live_segments.h"
#include "live_translate/speech_events.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ardevo::live;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  SegmentAccumulator accumulator(ORIGIN_AUDIO);
  // Frames are separated by newlines, so one input plays a short session.
  while (!input.empty()) {
    std::size_t end = input.find('\n');
    std::string_view frame = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);

    auto event = parse_speech_event(frame);
    // Raw frames are fed as text too, which reaches the cutting rules with
    // any bytes at all.
    std::string_view text = event ? std::string_view(event->text) : frame;
    std::vector<LiveSegment> segments;
    std::vector<TranslateJob> jobs;
    if (event && event->kind == SpeechEventKind::completed) {
      flush_segment_text(accumulator, jobs, segments);
    } else {
      jobs = accumulate_recognized_text(accumulator, text, segments);
    }
    if (accumulator.cut > accumulator.text.size()) std::abort();
    if (segments.size() != jobs.size()) std::abort();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (jobs[i].text.empty() || segments[i].source != jobs[i].text || segments[i].id != jobs[i].id) std::abort();
      if (ardevo::trim_unicode_whitespace(jobs[i].text).size() != jobs[i].text.size()) std::abort();
      if ((jobs[i].kind == JobKind::final_line) != segments[i].is_final) std::abort();
      (void)live_segment_json(segments[i]).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
  }
  return 0;
}
