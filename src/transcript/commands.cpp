// The transcription room's commands in the command table.
#include "core/command_table.h"
#include "core/shared_states.h"
#include "core/task_runtime.h"
#include "transcript/job.h"
#include "transcript/messages.h"
#include "transcript/readiness.h"
#include "transcript/speech_clip.h"
#include "transcript/transcript.h"

namespace ardevo {

namespace {

// Admits the job and runs it on a blocking worker; from then on only its
// events report.
CommandResult start_transcript(const CommandArgs& args, CommandContext& context,
                               const TranscriptSettings& settings) {
  // begin_transcript_job decides from both the transcript job and the upscale job whether this
  // start is admitted; its error becomes the command's failure before anything runs.
  TranscriptJobState& job = context.states.transcript_job;
  auto request = begin_transcript_job(job, context.states.upscale_job, args.text("input"),
                                      args.text("language"), args.optional_text("device"));
  if (!request) return std::unexpected(std::move(request.error()));
  // The job state, the readiness flag and the shell are captured by reference and must outlive the
  // worker; the request is moved in and the settings are copied, so the work carries its own
  // copies of both.
  auto work = [&job, &ffmpeg_ready = context.states.ffmpeg_ready, &shell = context.shell,
               request = std::move(*request), settings] {
    run_transcript_job(job, ffmpeg_ready,
                       [&shell](const TranscriptProgress& progress) { emit_transcript_progress(shell, progress); },
                       request, settings);
  };
  // With no task runtime the job runs on the calling thread and the command answers only after it
  // ends; either way the answer is null and the outcome reaches the page through progress events.
  if (!context.runtime) {
    work();
    return nlohmann::json(nullptr);
  }
  // Spawning can throw; the job is then marked as not running before the exception goes on, since
  // no worker will run it.
  try {
    context.runtime->spawn_blocking(std::move(work));
  } catch (...) {
    job.running.exchange(false);
    throw;
  }
  return nlohmann::json(nullptr);
}

CommandResult check_transcript_ready_command(const TranscriptSettings& settings) {
  auto readiness = check_transcript_ready(settings.gpu_probe);
  if (!readiness) return std::unexpected(std::move(readiness.error()));
  return transcript_readiness_json(*readiness);
}

// Raises the cancel request; the job, its watchers and its programs notice
// it themselves.
CommandResult cancel_transcript(const CommandArgs&, CommandContext& context) {
  // Only raises the flag and answers null at once, whether or not a job is running.
  context.states.transcript_job.cancel.exchange(true);
  return nlohmann::json(nullptr);
}

// Runs on a blocking worker already, so the recognition runs here.
CommandResult recognize_speech_clip_command(const CommandArgs& args, CommandContext& context) {
  // Takes the transcript job state and the process-wide speech model cache; a success answers the
  // recognized text as a JSON string.
  auto text = recognize_speech_clip(args.number_list("samples"), args.text("language"),
                                    context.states.transcript_job, speech_model_cache());
  if (!text) return std::unexpected(std::move(text.error()));
  return nlohmann::json(std::move(*text));
}

}  // namespace

void register_transcript_commands(CommandRegistry& registry, TranscriptSettings settings) {
  // The settings are copied into this lambda at registration, so later changes to the caller's
  // value never reach the commands.
  registry.add("start_transcript", [settings](const CommandArgs& args, CommandContext& context) {
    return start_transcript(args, context, settings);
  });
  // Cancel and speech-clip recognition need no settings, so their functions are registered
  // directly.
  registry.add("cancel_transcript", cancel_transcript);
  registry.add("check_transcript_ready", [settings](const CommandArgs&, CommandContext&) {
    return check_transcript_ready_command(settings);
  });
  registry.add("recognize_speech_clip", recognize_speech_clip_command);
}

}  // namespace ardevo
