/*
 * Builds the progress event payload and passes it to the sink, numbering steps from 1 as
 * begin_step is called. Inside a step, emit_throttled holds events back until 200 ms have passed
 * or the count reaches the total.
 */
#include "engine_setup/progress.h"

#include <utility>

namespace ardevo {

nlohmann::ordered_json engine_progress_payload(std::uint32_t step, std::uint32_t steps,
                                       const std::string& label, std::uint64_t done,
                                       std::uint64_t total) {
  return {{"step", step}, {"steps", steps}, {"label", label}, {"done", done}, {"total", total}};
}

EngineProgressReporter::EngineProgressReporter(std::uint32_t steps, EngineProgressSink sink)
    : steps_(steps), last_emit_(Clock::now()), sink_(std::move(sink)) {}

void EngineProgressReporter::begin_step(std::string label, std::uint64_t total) {
  // step_ starts at 0, so the first begin_step reports step 1.
  ++step_;
  label_ = std::move(label);
  emit(0, total);
}

void EngineProgressReporter::emit(std::uint64_t done, std::uint64_t total) {
  last_emit_ = Clock::now();
  // last_emit_ is updated even without a sink, so throttling still runs when nothing is sent.
  if (sink_) sink_(engine_progress_payload(step_, steps_, label_, done, total));
}

void EngineProgressReporter::emit_throttled(std::uint64_t done, std::uint64_t total) {
  const auto now = Clock::now();
  const bool interval_passed = now >= last_emit_ && now - last_emit_ >= kInterval;
  // A count that has reached the total is always sent, so the final value of a step is never
  // dropped by the throttle.
  if (done >= total || interval_passed) emit(done, total);
}

}  // namespace ardevo
