// The transcription room's commands in the command table.
#include "core/command_table.h"
#include "core/shared_states.h"
#include "transcript/messages.h"
#include "transcript/speech_clip.h"
#include "transcript/transcript.h"

namespace ardevo {

namespace {

// Raises the cancel request; the job, its watchers and its programs notice
// it themselves.
CommandResult cancel_transcript(const CommandArgs&, CommandContext& context) {
  context.states.transcript_job.cancel.exchange(true);
  return nlohmann::json(nullptr);
}

// Runs on a blocking worker already, so the recognition runs here.
CommandResult recognize_speech_clip_command(const CommandArgs& args, CommandContext& context) {
  auto text = recognize_speech_clip(args.number_list("samples"), args.text("language"),
                                    context.states.transcript_job, speech_model_cache());
  if (!text) return std::unexpected(std::move(text.error()));
  return nlohmann::json(std::move(*text));
}

}  // namespace

void register_transcript_commands(CommandRegistry& registry) {
  registry.add("cancel_transcript", cancel_transcript);
  registry.add("recognize_speech_clip", recognize_speech_clip_command);
}

}  // namespace ardevo
