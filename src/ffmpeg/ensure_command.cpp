// The command "ensure_ffmpeg": answers null once ffmpeg runs, provisioning it
// first when needed.
#include <mutex>

#include "core/command_table.h"
#include "core/shared_states.h"
#include "ffmpeg/ffmpeg.h"
#include "ffmpeg/ffmpeg_messages.h"

namespace ardevo {
namespace {

namespace msg = ffmpeg_messages;

CommandResult ensure_ffmpeg(const CommandArgs&, CommandContext& context) {
  FfmpegReady& ready = context.states.ffmpeg_ready;
  bool was_ready;
  {
    std::scoped_lock guard(ready.lock);
    was_ready = ready.ready;
  }
  // Once ready, a located ffmpeg that is still the same file is enough.
  if (was_ready && locate_ffmpeg(ready)) return nlohmann::json(nullptr);
  // The handler already runs on a blocking worker, so the provisioning runs
  // here; an exception stands for the task ending abnormally.
  std::expected<FfmpegTools, std::string> outcome;
  try {
    outcome = ensure_ffmpeg_tools(ready);
  } catch (const std::exception& error) {
    return std::unexpected(msg::setup_task_failed(error.what()));
  }
  if (!outcome) return std::unexpected(outcome.error());
  std::scoped_lock guard(ready.lock);
  ready.ready = true;
  return nlohmann::json(nullptr);
}

}  // namespace

void register_ffmpeg_commands(CommandRegistry& registry) {
  registry.add("ensure_ffmpeg", ensure_ffmpeg);
}

}  // namespace ardevo
