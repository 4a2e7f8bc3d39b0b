/*
 * Builds and sends the "transcript-progress" event and runs the CPU transcription with its two
 * side threads. run_cpu_transcription hands transcribe_in_pieces two hooks: one emits the "load"
 * event, the other starts a cancel watcher and a progress estimator that share a PieceShared with
 * the transcription. The watcher turns the caller's cancel flag into abort_flag. The estimator
 * reads piece_progress every 500 ms and passes it through ProgressEstimator::pass, and the
 * resulting event goes to the same emitter. Both loops stop once finished_flag is set.
 */
#include "transcript/progress.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include "shell/shell.h"
#include "transcript/messages.h"

namespace ardevo {

namespace {

// Clamped at zero, so a `to` earlier than `from` counts as no time rather than a negative span.
double seconds_between(ProgressEstimator::Clock::time_point from,
                       ProgressEstimator::Clock::time_point to) {
  return std::max(0.0, std::chrono::duration<double>(to - from).count());
}

}  // namespace

nlohmann::ordered_json transcript_progress_json(const TranscriptProgress& progress) {
  // A NaN or infinite percent becomes 0; otherwise 150 is sent as 100 and -3 as 0.
  const double percent = std::isfinite(progress.percent) ? std::clamp(progress.percent, 0.0, 100.0) : 0.0;
  // Stays JSON null when the event carries no segment list, so "segments": null is distinct from
  // an empty array.
  nlohmann::ordered_json segments = nullptr;
  if (progress.segments) {
    segments = nlohmann::ordered_json::array();
    for (const auto& segment : *progress.segments) {
      nlohmann::ordered_json line;
      line["start"] = segment.start;
      line["end"] = segment.end;
      line["text"] = segment.text;
      segments.push_back(std::move(line));
    }
  }
  nlohmann::ordered_json payload;
  payload["phase"] = progress.phase;
  payload["message"] = progress.message;
  payload["percent"] = percent;
  payload["done"] = progress.done;
  payload["error"] = progress.error ? nlohmann::ordered_json(*progress.error) : nlohmann::ordered_json(nullptr);
  payload["segments"] = std::move(segments);
  return payload;
}

void emit_transcript_progress(Shell& shell, const TranscriptProgress& progress) {
  try {
    shell.emit("transcript-progress", transcript_progress_json(progress));
  } catch (const std::exception&) {
    // An event that cannot be sent is lost; the transcription goes on.
  }
}

std::expected<void, std::string> start_detached_thread(std::function<void()> body) {
  try {
    // The thread is detached and nothing joins it, so the body must own whatever it uses, as the
    // side threads do by holding PieceShared through a shared_ptr.
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  return {};
}

ProgressEstimator::ProgressEstimator(Clock::time_point start) : start_(start), last_rise_(start) {}

TranscriptProgress ProgressEstimator::pass(std::int32_t piece_progress, double percent_per_piece,
                                           Clock::time_point now) {
  const std::int32_t h = std::clamp(piece_progress, 0, 100);
  const double hf = static_cast<double>(h);
  // Only a rise counts; an equal or lower value leaves the pace and the start of the climb
  // unchanged.
  if (h > last_) {
    const double pieces_done = hf / percent_per_piece;
    // Pace is the average seconds per finished piece so far, at least 1 s; for example, 50 at 25
    // per piece after 40 s gives 2 pieces and a pace of 20 s.
    if (pieces_done > 0.0) pace_ = std::max(1.0, seconds_between(start_, now) / pieces_done);
    last_rise_ = now;
    last_ = h;
  }
  const double dt = seconds_between(last_rise_, now);
  // Continuing the example, 20 s after the rise 1 - e^-1 ≈ 0.632, so u = 50 + 0.9 × 25 × 0.632 ≈
  // 64.2. Near the end the climb is capped by what is left below 100.
  double u = hf + 0.9 * std::min(percent_per_piece, std::max(100.0 - hf, 0.0)) *
                      (1.0 - std::exp(-dt / pace_));
  // Capped at 99, so this event's percent never exceeds 45 + 0.55 × 99 = 99.45.
  u = std::isnan(u) ? 0.0 : std::clamp(u, 0.0, 99.0);
  const auto shown = static_cast<int>(std::floor(u));
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(std::max(now - start_, Clock::duration::zero()));
  // The transcribe phase fills 45 to 99.45 of the overall bar, after the load event's 42; u = 64.2
  // shows 64 and sends 80.3.
  return {"transcribe", transcript_messages::transcribing(shown, elapsed_text(elapsed.count())),
          45.0 + 0.55 * u, false, std::nullopt, std::nullopt};
}

std::string elapsed_text(std::int64_t seconds) {
  const std::int64_t rest = seconds % 60;
  // For example, 125 s gives "2:05"; the ":0" pads single-digit seconds.
  return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

void watch_transcript_cancel(const std::atomic<bool>& cancel, std::shared_ptr<PieceShared> shared) {
  while (!shared->finished_flag.load()) {
    if (cancel.load()) {
      shared->abort_flag.exchange(true);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void estimate_transcript_progress(TranscriptEmitter emit, std::shared_ptr<PieceShared> shared) {
  ProgressEstimator estimator(ProgressEstimator::Clock::now());
  // Abort also stops the estimator, so no progress is emitted after a cancel.
  while (!shared->finished_flag.load() && !shared->abort_flag.load()) {
    emit(estimator.pass(shared->piece_progress.load(), shared->percent_per_piece,
                        ProgressEstimator::Clock::now()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

std::expected<std::vector<TranscriptSegment>, std::string> run_cpu_transcription(
    TranscriptEmitter emit, const std::atomic<bool>& cancel, const std::filesystem::path& model_path,
    std::vector<float> samples, const std::string& language, ThreadStarter start_thread) {
  PieceRunHooks hooks;
  // Captures emit by reference, so this hook is only usable while run_cpu_transcription is still
  // running.
  hooks.loading = [&] {
    emit({"load", transcript_messages::loading_model(), 42.0, false, std::nullopt, std::nullopt});
  };
  hooks.start_side_threads = [&](std::shared_ptr<PieceShared> shared) -> std::expected<void, std::string> {
    // The watcher starts first; if it cannot be started, its error is returned and no estimator
    // starts.
    auto watcher = start_thread([&cancel, shared] { watch_transcript_cancel(cancel, shared); });
    if (!watcher) return watcher;
    // The estimator takes its own copy of emit, because its thread can outlive this call's frame.
    return start_thread([emit, shared] { estimate_transcript_progress(emit, shared); });
  };
  return transcribe_in_pieces(model_path, std::move(samples), language, cancel, hooks);
}

}  // namespace ardevo
