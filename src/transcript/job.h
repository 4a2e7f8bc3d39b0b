// The transcription job: admission of a start, then ffmpeg, the model, the
// audio, and the GPU program or the CPU, reported by "transcript-progress"
// events whose last one carries the segments or the error.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transcript/progress.h"
#include "transcript/transcript.h"
#include "whisper_pieces/transcript_segment.h"

namespace ardevo {

struct FfmpegReady;
struct TranscriptJobState;
struct UpscaleJobState;

struct TranscriptJobRequest {
  std::string input;  // the media file as the page sent it
  std::string language;
  bool gpu = false;  // device was exactly "gpu"
};

// The checks of a start, in order: the language, a running upscale, then the
// claim of the job slot (the one guard against two jobs) and the cancel flag
// cleared. A refusal changes no flag.
std::expected<TranscriptJobRequest, std::string> begin_transcript_job(
    TranscriptJobState& job, const UpscaleJobState& upscale, std::string_view input,
    std::string_view language, const std::optional<std::string>& device);

// Passes a job's events on until its final one; anything emitted after that
// (a side thread's late progress) is dropped, so the final event is the last.
class TranscriptEventGate {
 public:
  explicit TranscriptEventGate(TranscriptEmitter emit) : emit_(std::move(emit)) {}
  void emit(const TranscriptProgress& progress);
  void finish(const TranscriptProgress& last);

 private:
  std::mutex lock_;
  bool finished_ = false;
  TranscriptEmitter emit_;
};

// Blocking: the whole job on the calling thread. Emits the final event, then
// frees the job slot.
void run_transcript_job(TranscriptJobState& job, FfmpegReady& ffmpeg_ready, TranscriptEmitter emit,
                        const TranscriptJobRequest& request, const TranscriptSettings& settings);

// The job's steps; the segments or the error text.
std::expected<std::vector<TranscriptSegment>, std::string> transcript_job_main(
    const std::atomic<bool>& cancel, FfmpegReady& ffmpeg_ready, const TranscriptEmitter& emit,
    const TranscriptJobRequest& request, const TranscriptSettings& settings);

// The input's audio as 16 kHz mono floats, decoded by `ffmpeg`; stops on
// `cancel`.
std::expected<std::vector<float>, std::string> extract_pcm_audio(const std::filesystem::path& ffmpeg,
                                                                 const std::string& input,
                                                                 const std::atomic<bool>& cancel);

}  // namespace ardevo
