// The progress of one installation: its steps, the "live-engine://progress"
// payload and the one throttling rule shared by copies and downloads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace ardevo {

inline constexpr const char* ENGINE_PROGRESS_EVENT = "live-engine://progress";

// Broadcasts one payload to every page.
using EngineProgressSink = std::function<void(const nlohmann::ordered_json& payload)>;

// {"step", "steps", "label", "done", "total"} in this order.
nlohmann::ordered_json engine_progress_payload(std::uint32_t step, std::uint32_t steps,
                                       const std::string& label, std::uint64_t done,
                                       std::uint64_t total);

class EngineProgressReporter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{200};

  EngineProgressReporter(std::uint32_t steps, EngineProgressSink sink);

  // Next step: a new label and an event with done 0.
  void begin_step(std::string label, std::uint64_t total);
  // Sends an event now and notes its time.
  void emit(std::uint64_t done, std::uint64_t total);
  // Sends an event when the count has reached the total, or when 200 ms have
  // passed since the last one (a last time in the future never counts).
  void emit_throttled(std::uint64_t done, std::uint64_t total);

  std::uint32_t step() const { return step_; }
  std::uint32_t steps() const { return steps_; }
  const std::string& label() const { return label_; }

 private:
  std::string label_;
  std::uint32_t step_ = 0;
  std::uint32_t steps_;
  Clock::time_point last_emit_;
  EngineProgressSink sink_;
};

}  // namespace ardevo
