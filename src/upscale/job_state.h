// What every upscale job shares: admission, cancel, the child slot, and the
// progress events.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/shared_states.h"

namespace ardevo {

class Shell;

inline constexpr std::string_view UPSCALE_PROGRESS_EVENT = "upscale-progress";
inline constexpr std::string_view IMAGE_UPSCALE_PROGRESS_EVENT = "image-upscale-progress";

struct UpscaleProgress {
  std::string phase;
  std::string message;
  double percent = 0;
  bool done = false;
  std::optional<std::string> error{};
};

// Where a job's or a download's events go. Events reach every window; each
// carries the label of the web view whose call started the work, so that
// only that window acts on it.
class UpscaleReporter {
 public:
  UpscaleReporter(Shell& shell, std::string webview) : shell_(&shell), webview_(std::move(webview)) {}
  void emit(std::string_view event, const UpscaleProgress& progress) const;
  const std::string& webview() const { return webview_; }

 private:
  Shell* shell_;
  std::string webview_;
};

// {phase, message, percent, done, error, webview}, in this order; the
// label of the web view that started the work comes last.
nlohmann::ordered_json upscale_progress_payload(const UpscaleProgress& progress,
                                                std::string_view webview);

struct UpscaleSupport {
  bool supported = false;
  std::string message;  // empty when supported
};
UpscaleSupport upscale_support(bool gpu_present);
// {supported, os, message} in this order.
nlohmann::ordered_json upscale_support_payload(const UpscaleSupport& support);

// The start checks of both jobs, in order: GPU, a running transcription,
// model, scale, then the busy flag (the one guard against two jobs), the
// cancel flag cleared and any leftover child killed. Answers the engine's
// model name.
std::expected<std::string, std::string> begin_upscale_job(UpscaleJobState& state,
                                                          const TranscriptJobState& transcript,
                                                          bool gpu_present, std::string_view model,
                                                          std::uint32_t scale);

// Takes the child out of the slot, kills it and reaps it. An empty slot does
// nothing.
void kill_upscale_child(UpscaleJobState& state);

// Sets the cancel flag and kills the running child.
void cancel_upscale(UpscaleJobState& state);

// The last steps of every job, in this order: the final event, the child
// killed and reaped, then the busy flag cleared, so a new job's child can
// never be killed by the old job's end.
void finish_upscale_job(UpscaleJobState& state, const UpscaleReporter& reporter,
                        std::string_view event, const std::expected<void, std::string>& result,
                        const std::string& done_message);

}  // namespace ardevo
