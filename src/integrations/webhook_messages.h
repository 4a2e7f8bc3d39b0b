// Every message of the webhook posts, Japanese and English, in one place.
// A command answers text(message) or text(message, cause); the language
// follows ui_is_english().
#pragma once

#include <string>
#include <string_view>

#include "core/messages.h"

namespace ardevo::webhook_text {

using ardevo::Message;
using ardevo::text;

inline constexpr Message UNKNOWN_DESTINATION{"送り先が不明です", "Unknown destination"};
// The addresses in these two are the Slack prefix and the first Discord prefix.
inline constexpr Message ENTER_SLACK_URL{"Slack の Webhook URL（https://hooks.slack.com/…）を入れてください",
                                         "Enter a Slack webhook URL (https://hooks.slack.com/…)"};
inline constexpr Message ENTER_DISCORD_URL{
    "Discord の Webhook URL（https://discord.com/api/webhooks/…）を入れてください",
    "Enter a Discord webhook URL (https://discord.com/api/webhooks/…)"};
// Followed by the HTTP client's error text.
inline constexpr Message SEND_FAILED{"送信できませんでした", "Couldn't send"};
// Declared where the command is registered.
inline constexpr Message POST_TASK_FAILED = SEND_FAILED;

// "Sending failed (HTTP <status>): <body cut to 200 characters>".
std::string rejected(long status, std::string_view body);

}  // namespace ardevo::webhook_text
