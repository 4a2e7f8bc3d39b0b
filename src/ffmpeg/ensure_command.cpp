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

std::expected<void, std::string> ensure_ffmpeg_command_blocking() {
  auto installed = ensure_ffmpeg_installed();
  if (!installed) return std::unexpected(msg::setup_failed(installed.error()));
  if (!ffmpeg_available()) return std::unexpected(msg::ffmpeg_not_found());
  return {};
}

CommandResult ensure_ffmpeg(const CommandArgs&, CommandContext& context) {
  FfmpegReady& ready = context.states.ffmpeg_ready;
  {
    std::scoped_lock guard(ready.lock);
    if (ready.ready && ffmpeg_available()) return nlohmann::json(nullptr);
  }
  // The handler already runs on a blocking worker, so the provisioning runs
  // here; an exception stands for the task ending abnormally.
  std::expected<void, std::string> outcome;
  try {
    outcome = ensure_ffmpeg_command_blocking();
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
