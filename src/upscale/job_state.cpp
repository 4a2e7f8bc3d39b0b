/*
 * Shared plumbing for upscale jobs: progress and support payloads, admitting a job, killing the
 * child process and closing a job. begin_upscale_job sets the busy flag that finish_upscale_job
 * clears. Both of them, and cancel_upscale too, go through kill_upscale_child, which holds
 * child_lock.
 */
#include "upscale/job_state.h"

#include "platform/process.h"
#include "shell/shell.h"
#include "upscale/models.h"
#include "upscale/upscale_messages.h"

namespace ardevo {

void UpscaleReporter::emit(std::string_view event, const UpscaleProgress& progress) const {
  shell_->emit(event, upscale_progress_payload(progress, webview_));
}

nlohmann::ordered_json upscale_progress_payload(const UpscaleProgress& progress,
                                                std::string_view webview) {
  nlohmann::ordered_json payload;
  payload["phase"] = progress.phase;
  payload["message"] = progress.message;
  payload["percent"] = progress.percent;
  payload["done"] = progress.done;
  // A missing error becomes JSON null rather than an absent key.
  payload["error"] = progress.error ? nlohmann::json(*progress.error) : nullptr;
  payload["webview"] = webview;
  return payload;
}

UpscaleSupport upscale_support(bool gpu_present) {
  return gpu_present ? UpscaleSupport{true, ""} : UpscaleSupport{false, upscale_text::no_gpu()};
}

nlohmann::ordered_json upscale_support_payload(const UpscaleSupport& support) {
  nlohmann::ordered_json payload;
  payload["supported"] = support.supported;
  payload["os"] = "linux";
  payload["message"] = support.message;
  return payload;
}

std::expected<std::string, std::string> begin_upscale_job(UpscaleJobState& state,
                                                          const TranscriptJobState& transcript,
                                                          bool gpu_present, std::string_view model,
                                                          std::uint32_t scale) {
  if (!gpu_present) return std::unexpected(upscale_text::no_gpu());
  if (transcript.running.load()) return std::unexpected(upscale_text::transcription_running());
  auto engine_model = upscale_engine_model_name(model);
  if (!engine_model) return std::unexpected(engine_model.error());
  if (auto files = upscale_model_files(model, scale); !files) {
    return std::unexpected(files.error());
  }
  // exchange sets busy and returns the old value, so of two concurrent callers only one sees false
  // and goes on. The checks above run first, so a rejected request never holds the flag.
  if (state.busy.exchange(true)) return std::unexpected(upscale_text::already_running());
  state.cancel.exchange(false);
  kill_upscale_child(state);
  return engine_model;
}

void kill_upscale_child(UpscaleJobState& state) {
  std::scoped_lock guard(state.child_lock);
  // The child is moved out while the lock is held. Kill and wait also run under the lock, so a
  // concurrent caller waits until reaping ends and then finds an empty slot.
  std::shared_ptr<ChildProcess> child = std::move(state.child);
  state.child.reset();
  if (child) {
    child->kill();
    child->wait();
  }
}

void cancel_upscale(UpscaleJobState& state) {
  state.cancel.exchange(true);
  kill_upscale_child(state);
}

void finish_upscale_job(UpscaleJobState& state, const UpscaleReporter& reporter,
                        std::string_view event, const std::expected<void, std::string>& result,
                        const std::string& done_message) {
  if (result) {
    reporter.emit(event, {"done", done_message, 100, true, std::nullopt});
  } else {
    // On failure the error text is both the message and the error, with percent 0.
    reporter.emit(event, {"error", result.error(), 0, true, result.error()});
  }
  kill_upscale_child(state);
  state.busy.exchange(false);
}

}  // namespace ardevo
