/*
 * Registers "post_study_webhook" as a command that reads the "kind", "url" and "text" arguments
 * and answers JSON null on success, or the error text when the post fails.
 */
#include "core/command_table.h"
#include "integrations/integrations.h"
#include "integrations/study_webhook.h"
#include "integrations/webhook_messages.h"

namespace ardevo {
namespace {

CommandResult post_study_webhook(const CommandArgs& args, const IntegrationsSettings& settings) {
  auto posted = post_study_webhook_blocking(args.text("kind"), args.text("url"), args.text("text"),
                                            settings.webhook_origin);
  if (!posted) return std::unexpected(std::move(posted.error()));
  return nlohmann::json(nullptr);
}

}  // namespace

void register_integrations_commands(CommandRegistry& registry, IntegrationsSettings settings) {
  // The closure captures the settings by value, so every later call uses the same origin even
  // after the caller's copy is gone.
  registry.add(
      "post_study_webhook",
      [settings](const CommandArgs& args, CommandContext&) { return post_study_webhook(args, settings); },
      webhook_text::POST_TASK_FAILED);
}

}  // namespace ardevo
