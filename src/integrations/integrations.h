// Study records sent out of the application: posts to chat webhooks.
// Commands: post_study_webhook.
#pragma once

namespace ardevo {

class CommandRegistry;

void register_integrations_commands(CommandRegistry& registry);

}  // namespace ardevo
