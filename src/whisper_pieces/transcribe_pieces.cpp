/*
 * Drives a whole transcription: it rejects non-finite samples, loads the model and one decoding
 * state, hands a PieceShared to the side threads through the hooks, then walks the audio piece by
 * piece. Pieces end where choose_piece_end says. Pieces with speech are recognised, filtered into
 * lines, and may move the next start back through next_piece_start. After each piece the progress
 * value and the piece_done hook are updated. The abort flag stops a running recognition, and
 * FinishedOnExit raises finished_flag however the function returns.
 */
#include "whisper_pieces/transcribe_pieces.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "whisper_pieces/frame_energy.h"
#include "whisper_pieces/messages.h"
#include "whisper_pieces/whisper_model.h"

namespace ardevo {

namespace {

// Sets the finished flag on every way out, so the side threads end.
class FinishedOnExit {
 public:
  explicit FinishedOnExit(std::shared_ptr<PieceShared> shared) : shared_(std::move(shared)) {}
  ~FinishedOnExit() { shared_->finished_flag.exchange(true); }
  FinishedOnExit(const FinishedOnExit&) = delete;
  FinishedOnExit& operator=(const FinishedOnExit&) = delete;

 private:
  std::shared_ptr<PieceShared> shared_;
};

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// Where the piece after [s, e) starts: at the restart point, else at the end
// of the last segment when speech was cut off near the piece end, else at e.
std::uint64_t next_piece_start(const PieceSpan& piece, const PieceOutcome& outcome) {
  // Examples for a 30 s piece: restart 12.5 gives start + 12.5 s; no restart with latest_end 20
  // gives start + 20 s since 20 < 27; latest_end 28 or 0.4 keeps piece.end.
  std::uint64_t next = piece.end;
  if (outcome.restart) {
    next = add_saturating(piece.start, seconds_to_samples(*outcome.restart));
  } else {
    const double length = static_cast<double>(piece.end - piece.start) /
                          static_cast<double>(SAMPLES_PER_SECOND);
    if (outcome.latest_end > 0.5 && length - 3.0 > outcome.latest_end) {
      next = add_saturating(piece.start, seconds_to_samples(outcome.latest_end));
    }
  }
  // A result not past piece.start, such as a restart of 0, falls back to piece.end, so the same
  // start is never used twice in a row.
  return next > piece.start ? next : piece.end;
}

}  // namespace

// With total 0, position 0 gives NaN and so 0, while larger positions give infinity clamped to the
// int32 maximum; the clamp keeps the cast in range. Example: 1,234 of 10,000 gives 12.
std::int32_t progress_percent(std::uint64_t position, std::uint64_t total) {
  const double percent = std::round(static_cast<double>(position) / static_cast<double>(total) * 100.0);
  if (std::isnan(percent)) return 0;
  return static_cast<std::int32_t>(std::clamp(percent, -2147483648.0, 2147483647.0));
}

// Example: 120 s of audio gives 25, 10 s gives 100 after the cap, and empty audio gives 100.
double percent_per_piece(std::uint64_t total_samples) {
  const double seconds = static_cast<double>(total_samples) / static_cast<double>(SAMPLES_PER_SECOND);
  return seconds > 0.0 ? std::min(30.0 / seconds * 100.0, 100.0) : 100.0;
}

std::expected<std::vector<TranscriptSegment>, std::string> transcribe_in_pieces(
    const std::filesystem::path& model_path, std::vector<float> samples,
    const std::string& language, const std::atomic<bool>& cancel, const PieceRunHooks& hooks) {
  // Checked before the model loads, so bad input fails without that cost.
  if (!std::all_of(samples.begin(), samples.end(), [](float v) { return std::isfinite(v); })) {
    return std::unexpected(whisper_messages::invalid_samples());
  }
  if (hooks.loading) hooks.loading();
  auto context = load_whisper_model(model_path);
  if (!context) return std::unexpected(context.error());
  // A cancel during loading is honoured before a state is created.
  if (cancel.load()) return std::unexpected(whisper_messages::canceled());
  auto state = create_whisper_state(context->get());
  if (!state) return std::unexpected(state.error());

  const std::uint64_t total = samples.size();
  auto shared = std::make_shared<PieceShared>();
  shared->percent_per_piece = percent_per_piece(total);
  // Created before the side threads start, so every return after they run raises finished_flag.
  FinishedOnExit finished(shared);
  if (hooks.start_side_threads) {
    if (auto started = hooks.start_side_threads(shared); !started) {
      return std::unexpected(whisper_messages::thread_start_failed(started.error()));
    }
  }
  const int threads = recognition_thread_count();
  const auto stop_requested = [&] { return shared->abort_flag.load() || cancel.load(); };

  const FrameAnalysis frames = analyse_frames(samples);
  std::vector<TranscriptSegment> lines;
  std::uint64_t start = 0;
  // A remaining tail of MIN_TAIL_SAMPLES or fewer is not transcribed.
  while (start + MIN_TAIL_SAMPLES < total) {
    if (stop_requested()) return std::unexpected(whisper_messages::canceled());
    const PieceSpan piece{start, choose_piece_end(samples, start), total};
    // The defaults describe a skipped piece: not transcribed, no segments, next start at the piece
    // end.
    PieceReport report{piece, false, {}, piece.end};
    if (piece_has_speech(frames, piece.start, piece.end)) {
      const auto params = piece_params(language.c_str(), threads, &shared->abort_flag);
      const std::span<const float> piece_samples(samples.data() + piece.start, piece.end - piece.start);
      if (auto ran = run_whisper(context->get(), *state, params, piece_samples); !ran) {
        // An abort through the callback ends the run as a failure, so a stop request is checked
        // first and reported as a cancel.
        if (stop_requested()) return std::unexpected(whisper_messages::canceled());
        return std::unexpected(whisper_messages::recognition_failed(ran.error()));
      }
      auto segments = read_segments(state->get());
      if (!segments) return std::unexpected(whisper_messages::recognition_failed(segments.error()));
      const PieceOutcome outcome = filter_piece_segments(piece, *segments, frames, lines);
      report.transcribed = true;
      report.segments = std::move(*segments);
      report.next_start = next_piece_start(piece, outcome);
    }
    shared->piece_progress.exchange(progress_percent(report.next_start, total));
    start = report.next_start;
    if (hooks.piece_done) hooks.piece_done(report);
  }
  // A cancel raised during the last piece still wins over the finished lines.
  if (stop_requested()) return std::unexpected(whisper_messages::canceled());
  return lines;
}

}  // namespace ardevo
