/*
 * Registers two commands: one prepares a playable copy of a media file and the other cancels that
 * work. The preparing command holds a cancel ticket for its whole run, so a new request or the
 * cancel command stops it.
 */
#include <exception>

#include "core/command_table.h"
#include "media_convert/media_convert.h"
#include "media_convert/playable_cancel.h"
#include "media_convert/playable_worker.h"

namespace ardevo {
namespace {

CommandResult prepare_playable_media(const CommandArgs& args, CommandContext& context) {
  const std::string& path = args.text("path");
  const bool audio_only = args.optional_boolean("audioOnly").value_or(false);
  // Taking the ticket cancels any conversion still running. Its destructor releases the slot on
  // every return, including after an exception.
  PlayableConversionTicket ticket(playable_cancel_slot());
  try {
    auto media = playable_media_worker(context.shell, path, audio_only, ticket.cancel_flag());
    if (!media) return std::unexpected(std::move(media.error()));
    return playable_media_json(*media);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

CommandResult prepare_playable_media_cancel(const CommandArgs&, CommandContext&) {
  playable_cancel_slot().cancel_current();
  return nlohmann::json(nullptr);
}

}  // namespace

void register_media_convert_commands(CommandRegistry& registry) {
  registry.add("prepare_playable_media", prepare_playable_media);
  registry.add("prepare_playable_media_cancel", prepare_playable_media_cancel);
}

}  // namespace ardevo
