// Study records sent out of the application: posts to chat webhooks.
// Commands: post_study_webhook.
#pragma once

#include <string>

namespace ardevo {

class CommandRegistry;

// Where webhook posts go. The shipped program keeps the default (each post to
// its own address); a test program names the origin of a local stand-in.
struct IntegrationsSettings {
  std::string webhook_origin;
};

void register_integrations_commands(CommandRegistry& registry, IntegrationsSettings settings = {});

}  // namespace ardevo
