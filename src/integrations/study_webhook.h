// One text message posted to a Slack or Discord incoming webhook.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace ardevo {

inline constexpr std::string_view SLACK_WEBHOOK_PREFIX = "https://hooks.slack.com/";
inline constexpr std::string_view DISCORD_WEBHOOK_PREFIXES[] = {
    "https://discord.com/api/webhooks/",
    "https://discordapp.com/api/webhooks/",
    "https://ptb.discord.com/api/webhooks/",
    "https://canary.discord.com/api/webhooks/",
};
inline constexpr std::size_t DISCORD_CONTENT_LIMIT = 2000;
inline constexpr std::size_t FAILED_BODY_LIMIT = 200;

// The text cut to at most `limit` Unicode scalar values (limit >= 2); a longer
// text keeps its first limit - 1 and ends with "…".
std::string truncate_chars(std::string_view text, std::size_t limit);

struct WebhookPost {
  std::string url;   // trimmed and checked
  std::string body;  // the JSON body
};

// Checks the kind and the address and builds the request, without sending it.
std::expected<WebhookPost, std::string> prepare_study_webhook(std::string_view kind,
                                                              std::string_view url,
                                                              std::string_view text);

// Checks, then posts; blocks up to 20 s. A non-empty `origin` (such as
// "http://127.0.0.1:4000", a test's stand-in) receives the post in place of
// the accepted address's own origin, the rest of the address unchanged.
std::expected<void, std::string> post_study_webhook_blocking(std::string_view kind,
                                                             std::string_view url,
                                                             std::string_view text,
                                                             const std::string& origin = {});

}  // namespace ardevo
