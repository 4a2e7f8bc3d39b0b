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
  // here.
  if (auto outcome = ensure_ffmpeg_tools(ready); !outcome) {
    return std::unexpected(std::move(outcome.error()));
  }
  std::scoped_lock guard(ready.lock);
  ready.ready = true;
  return nlohmann::json(nullptr);
}

}  // namespace

void register_ffmpeg_commands(CommandRegistry& registry) {
  registry.add("ensure_ffmpeg", ensure_ffmpeg, msg::SETUP_TASK_FAILED);
}

}  // namespace ardevo
