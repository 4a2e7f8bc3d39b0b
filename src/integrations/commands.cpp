#include "core/command_table.h"
#include "integrations/integrations.h"
#include "integrations/study_webhook.h"
#include "integrations/webhook_messages.h"

namespace ardevo {
namespace {

CommandResult post_study_webhook(const CommandArgs& args, CommandContext&) {
  auto posted = post_study_webhook_blocking(args.text("kind"), args.text("url"), args.text("text"));
  if (!posted) return std::unexpected(std::move(posted.error()));
  return nlohmann::json(nullptr);
}

}  // namespace

void register_integrations_commands(CommandRegistry& registry) {
  registry.add("post_study_webhook", post_study_webhook, webhook_text::POST_TASK_FAILED);
}

}  // namespace ardevo
