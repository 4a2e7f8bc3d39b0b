// The texts of the webhook posts, in the user's language.
#pragma once

#include <string>
#include <string_view>

namespace ardevo::webhook_text {

std::string unknown_destination();
std::string enter_slack_url();
std::string enter_discord_url();
std::string send_failed(std::string_view cause);
std::string rejected(long status, std::string_view body);
std::string task_failed(std::string_view cause);

}  // namespace ardevo::webhook_text
