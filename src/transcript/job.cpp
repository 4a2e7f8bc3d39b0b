/*
 * Runs one transcription job from admission to its final event. begin_transcript_job checks the
 * language, refuses while an upscale is busy, and claims the running flag. run_transcript_job then
 * calls transcript_job_main on the calling thread and sends exactly one final event through a
 * TranscriptEventGate. transcript_job_main readies ffmpeg and downloads the Whisper model if its
 * file is missing. It then decodes the input to 16 kHz mono floats and transcribes with the GPU
 * program when asked, falling back to the CPU on any GPU failure but cancellation. The shared
 * cancel flag is checked between steps and handed to each long step.
 */
#include "transcript/job.h"

#include <array>
#include <cstdint>
#include <iostream>
#include <span>

#include "core/messages.h"
#include "core/shared_states.h"
#include "ffmpeg/ffmpeg.h"
#include "platform/process.h"
#include "transcript/gpu_program.h"
#include "transcript/messages.h"
#include "transcript/model_download.h"
#include "transcript/pcm_samples.h"
#include "transcript/transcript.h"

namespace ardevo {

namespace {

namespace fs = std::filesystem;
namespace msg = transcript_messages;

// 64 KiB per read holds up to 16384 four-byte samples. PcmSamples carries over any sample split
// across two reads.
constexpr std::size_t AUDIO_READ_SIZE = 64 * 1024;
// How long a read waits for ffmpeg before the cancel flag is looked at again.
constexpr std::chrono::milliseconds AUDIO_READ_WAIT{100};

// Builds a non-final progress event with no error and no segments.
TranscriptProgress progress(std::string phase, const Message& message, double percent) {
  return {std::move(phase), text(message), percent, false, std::nullopt, std::nullopt};
}

std::unexpected<std::string> canceled() { return std::unexpected(text(msg::CANCELED)); }

}  // namespace

std::expected<TranscriptJobRequest, std::string> begin_transcript_job(
    TranscriptJobState& job, const UpscaleJobState& upscale, std::string_view input,
    std::string_view language, const std::optional<std::string>& device) {
  auto accepted = check_transcript_language(language);
  if (!accepted) return std::unexpected(accepted.error());
  // The device counts as GPU only when it is given and is exactly "gpu". "GPU" or an absent device
  // means the CPU.
  TranscriptJobRequest request{std::string(input), std::move(*accepted), device && *device == "gpu"};
  // Checked before the slot is claimed, so a refusal for a busy upscale leaves running untouched.
  if (upscale.busy.load()) return std::unexpected(text(msg::UPSCALE_BUSY));
  // exchange sets running and returns its old value in one step, so of two racing starts only one
  // sees false and proceeds.
  if (job.running.exchange(true)) return std::unexpected(text(msg::ALREADY_RUNNING));
  // A cancel left over from an earlier job is cleared only after this start has won the slot.
  job.cancel.exchange(false);
  return request;
}

void TranscriptEventGate::emit(const TranscriptProgress& progress) {
  std::scoped_lock guard(lock_);
  // Emitting while holding the lock keeps a finish from slipping in between the check and the
  // emit.
  if (!finished_) emit_(progress);
}

void TranscriptEventGate::finish(const TranscriptProgress& last) {
  std::scoped_lock guard(lock_);
  // Only the first finish is delivered; later calls do nothing.
  if (finished_) return;
  finished_ = true;
  emit_(last);
}

std::expected<std::vector<float>, std::string> extract_pcm_audio(const fs::path& ffmpeg,
                                                                 const std::string& input,
                                                                 const std::atomic<bool>& cancel) {
  SpawnOptions options;
  // Asks ffmpeg for raw 32-bit float samples, one channel at 16000 Hz, on stdout. For example, one
  // minute of audio yields 960000 samples, or 3840000 bytes.
  options.argv = {ffmpeg.string(), "-v", "error", "-i", input, "-ac", "1", "-ar", "16000", "-f", "f32le",
                  "pipe:1"};
  // ffmpeg's error text is discarded; only its exit status reports a failure.
  options.stderr_mode = Stdio::null;
  auto child = ChildProcess::spawn(options);
  if (!child) return std::unexpected(text(msg::EXTRACTION_START_FAILED, child.error()));
  if (child->stdout_fd() < 0) return std::unexpected(text(msg::NO_AUDIO_OUTPUT));

  PcmSamples samples;
  std::array<std::uint8_t, AUDIO_READ_SIZE> buffer{};
  PipeReader reader(child->stdout_fd(), AUDIO_READ_WAIT);
  // Each read waits at most AUDIO_READ_WAIT, so even a stalled ffmpeg lets the cancel flag be
  // looked at about every 100 ms.
  for (bool reading = true; reading;) {
    if (cancel.load()) {
      // The child is killed and waited for before returning, so no ffmpeg process is left running
      // or unreaped.
      child->kill();
      child->wait();
      return canceled();
    }
    const PipeRead got = reader.read(buffer);
    switch (got.outcome) {
      case PipeReadOutcome::data:
        samples.append(std::span<const std::uint8_t>(buffer.data(), got.count));
        break;
      // A stall just loops back to the cancel check.
      case PipeReadOutcome::stalled: break;
      case PipeReadOutcome::end: reading = false; break;
      case PipeReadOutcome::failed:
        child->kill();
        child->wait();
        return std::unexpected(text(msg::AUDIO_READ_FAILED, os_error_text(got.error)));
    }
  }
  const ExitStatus status = child->wait();
  // Checked again after the exit, since cancel may have been set during the last read.
  if (cancel.load()) return canceled();
  if (!status.success()) return std::unexpected(text(msg::EXTRACTION_FAILED));
  // A successful exit that produced no complete four-byte sample counts as empty audio.
  if (samples.count() == 0) return std::unexpected(text(msg::AUDIO_EMPTY));
  return samples.take_all();
}

std::expected<std::vector<TranscriptSegment>, std::string> transcript_job_main(
    const std::atomic<bool>& cancel, FfmpegReady& ffmpeg_ready, const TranscriptEmitter& emit,
    const TranscriptJobRequest& request, const TranscriptSettings& settings) {
  emit(progress("prepare", msg::PREPARING, 1.0));
  // Starts as an error value. An exception from ffmpeg setup is turned into the job's error text
  // rather than escaping.
  std::expected<FfmpegTools, std::string> tools = std::unexpected(std::string());
  try {
    tools = ensure_ffmpeg_tools(ffmpeg_ready);
  } catch (const std::exception& failure) {
    return std::unexpected(text(msg::FFMPEG_TASK_FAILED, failure.what()));
  }
  if (!tools) return std::unexpected(tools.error());

  auto dir = whisper_runtime_dir();
  if (!dir) return std::unexpected(dir.error());
  const fs::path model_path = *dir / WHISPER_MODEL_FILE;
  if (!whisper_model_present(model_path)) {
    // Downloads only when the file is missing. The download's own error texts, cancellation
    // included, are returned unchanged.
    if (auto downloaded = download_whisper_model(emit, cancel, model_path, settings.whisper_model_url); !downloaded) {
      return std::unexpected(downloaded.error());
    }
  }
  // Needed because the model step may be skipped entirely and never look at the flag.
  if (cancel.load()) return canceled();

  // Progress follows a fixed scale: 1 while preparing, 2 to 35 while downloading, 38 while
  // extracting, 45 while transcribing, and 100 when done.
  emit(progress("extract", msg::EXTRACTING_AUDIO, 38.0));
  std::expected<std::vector<float>, std::string> samples = std::unexpected(std::string());
  try {
    samples = extract_pcm_audio(tools->ffmpeg, request.input, cancel);
  } catch (const std::exception& failure) {
    return std::unexpected(text(msg::EXTRACTION_TASK_FAILED, failure.what()));
  }
  if (!samples) return std::unexpected(samples.error());
  if (cancel.load()) return canceled();

  if (request.gpu) {
    // The samples are passed by reference here so they are still there for the CPU fallback.
    auto segments = transcribe_with_gpu_program(emit, cancel, settings.gpu_program, model_path, *samples, request.language);
    if (segments) return std::move(*segments);
    // A canceled GPU run ends the job. Any other GPU error is logged, announced, and falls through
    // to the CPU.
    if (segments.error().kind == GpuRunError::Kind::canceled) return canceled();
    std::cerr << "GPU transcription failed, using the CPU: " << segments.error().text << '\n';
    emit(progress("transcribe", msg::GPU_FELL_BACK, 45.0));
  }
  emit(progress("transcribe", msg::TRANSCRIBING, 45.0));
  try {
    // The samples are moved into the CPU run, since nothing uses them afterwards.
    return run_cpu_transcription(emit, cancel, model_path, std::move(*samples), request.language);
  } catch (const std::exception& failure) {
    return std::unexpected(text(msg::TRANSCRIPTION_TASK_FAILED, failure.what()));
  }
}

void run_transcript_job(TranscriptJobState& job, FfmpegReady& ffmpeg_ready, TranscriptEmitter emit,
                        const TranscriptJobRequest& request, const TranscriptSettings& settings) {
  // The slot is freed on every way out, after the final event.
  struct SlotRelease {
    TranscriptJobState& job;
    // release is declared first and so destroyed last, after the final event has gone out. The
    // next start can therefore win the slot only once this job has finished reporting.
    ~SlotRelease() { job.running.exchange(false); }
  } release{job};
  // Side threads hold the gate and may outlive the job by one period.
  auto gate = std::make_shared<TranscriptEventGate>(std::move(emit));
  // Every step emits through this wrapper, so anything emitted after finish is dropped.
  const TranscriptEmitter gated = [gate](const TranscriptProgress& progress) { gate->emit(progress); };
  auto result = transcript_job_main(job.cancel, ffmpeg_ready, gated, request, settings);
  if (result) {
    gate->finish({"done", text(msg::FINISHED), 100.0, true, std::nullopt, std::move(*result)});
  } else {
    // A failure ends at percent 0, with the error text both as the message and in the error field.
    gate->finish({"error", result.error(), 0.0, true, result.error(), std::nullopt});
  }
}

}  // namespace ardevo
