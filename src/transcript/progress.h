// The event "transcript-progress" and the threads beside a CPU transcription:
// the cancel watcher and the progress estimator.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "whisper_pieces/transcribe_pieces.h"
#include "whisper_pieces/transcript_segment.h"

namespace ardevo {

class Shell;

struct TranscriptProgress {
  std::string phase;  // prepare, download, extract, load, transcribe, done, error
  std::string message;
  double percent = 0.0;
  bool done = false;
  std::optional<std::string> error;
  std::optional<std::vector<TranscriptSegment>> segments;
};

// The payload, keys in their fixed order; a percent that is not a finite number is sent as 0, and every
// percent is kept within 0..100.
nlohmann::ordered_json transcript_progress_json(const TranscriptProgress& progress);

using TranscriptEmitter = std::function<void(const TranscriptProgress&)>;

// Broadcasts one event to every window; failures are dropped.
void emit_transcript_progress(Shell& shell, const TranscriptProgress& progress);

// Runs `body` on a detached thread; answers why it could not be started.
using ThreadStarter = std::function<std::expected<void, std::string>(std::function<void()> body)>;
std::expected<void, std::string> start_detached_thread(std::function<void()> body);

// Turns the coarse percent of finished pieces into a smoothly rising one
// that climbs toward 90 % of the current piece and never shows 100. Each
// rise of the finished share restarts the climb from that share.
class ProgressEstimator {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ProgressEstimator(Clock::time_point start);
  // One pass at `now`: the "transcribe" event to send.
  TranscriptProgress pass(std::int32_t piece_progress, double percent_per_piece,
                          Clock::time_point now);

 private:
  Clock::time_point start_;
  Clock::time_point last_rise_;
  std::int32_t last_ = 0;
  double pace_ = 20.0;  // seconds per piece
};

// "m:ss" of whole seconds; minutes are not limited to 59.
std::string elapsed_text(std::int64_t seconds);

// Thread bodies. The watcher raises abort_flag once `cancel` is set and polls
// every 100 ms; the estimator emits every 500 ms. Both end when
// finished_flag is set; the estimator also when abort_flag is.
void watch_transcript_cancel(const std::atomic<bool>& cancel, std::shared_ptr<PieceShared> shared);
void estimate_transcript_progress(TranscriptEmitter emit, std::shared_ptr<PieceShared> shared);

// The CPU transcription of a job: emits "load", starts the watcher and the
// estimator through `start_thread`, and transcribes in pieces.
std::expected<std::vector<TranscriptSegment>, std::string> run_cpu_transcription(
    TranscriptEmitter emit, const std::atomic<bool>& cancel, const std::filesystem::path& model_path,
    std::vector<float> samples, const std::string& language,
    ThreadStarter start_thread = start_detached_thread);

}  // namespace ardevo
