// The CPU transcription of a whole recording: the audio is cut into pieces
// of at most 30 s at quiet points, pieces without speech are skipped, and
// each piece is recognised and filtered into transcript lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "whisper_pieces/segment_filter.h"
#include "whisper_pieces/transcript_segment.h"

namespace ardevo {

// Shared with the cancel watcher and the progress estimator, which may
// outlive the transcription by one polling period.
struct PieceShared {
  std::atomic<bool> abort_flag{false};     // raised by the cancel watcher
  std::atomic<bool> finished_flag{false};  // set on every way out
  std::atomic<std::int32_t> piece_progress{0};  // percent of the audio behind finished pieces
  double percent_per_piece = 100.0;             // one 30 s piece in percent of the audio
};

// What happened to one piece.
struct PieceReport {
  PieceSpan piece;
  bool transcribed = false;  // false: skipped as silent
  std::vector<RawSegment> segments;
  std::uint64_t next_start = 0;
};

struct PieceRunHooks {
  // Called before the model loads.
  std::function<void()> loading;
  // Starts the cancel watcher and the estimator; answers why a thread could
  // not be started.
  std::function<std::expected<void, std::string>(std::shared_ptr<PieceShared>)> start_side_threads;
  // Called after each piece (optional).
  std::function<void(const PieceReport&)> piece_done;
};

// Blocking. `cancel` is the job's cancel flag. Answers the lines in the
// order they were made, or the error text ("Canceled" on a cancel).
std::expected<std::vector<TranscriptSegment>, std::string> transcribe_in_pieces(
    const std::filesystem::path& model_path, std::vector<float> samples,
    const std::string& language, const std::atomic<bool>& cancel, const PieceRunHooks& hooks);

// Percent of the audio behind `position`, rounded half away from zero.
std::int32_t progress_percent(std::uint64_t position, std::uint64_t total);

// The share of one 30 s piece in percent of the audio, at most 100.
double percent_per_piece(std::uint64_t total_samples);

}  // namespace ardevo
