#include "integrations/webhook_messages.h"

#include "core/messages.h"
#include "integrations/study_webhook.h"

namespace ardevo::webhook_text {

std::string unknown_destination() { return bilingual("送り先が不明です", "Unknown destination"); }

std::string enter_slack_url() {
  const std::string prefix(SLACK_WEBHOOK_PREFIX);
  return bilingual("Slack の Webhook URL（" + prefix + "…）を入れてください",
                   "Enter a Slack webhook URL (" + prefix + "…)");
}

std::string enter_discord_url() {
  const std::string prefix(DISCORD_WEBHOOK_PREFIXES[0]);
  return bilingual("Discord の Webhook URL（" + prefix + "…）を入れてください",
                   "Enter a Discord webhook URL (" + prefix + "…)");
}

std::string send_failed(std::string_view cause) {
  return bilingual("送信できませんでした: ", "Couldn't send: ") + std::string(cause);
}

std::string rejected(long status, std::string_view body) {
  const std::string code = std::to_string(status);
  const std::string cut = truncate_chars(body, FAILED_BODY_LIMIT);
  return bilingual("送信に失敗しました（HTTP " + code + "）: " + cut,
                   "Sending failed (HTTP " + code + "): " + cut);
}

std::string task_failed(std::string_view cause) {
  return with_cause(bilingual("送信できませんでした", "Couldn't send"), cause);
}

}  // namespace ardevo::webhook_text
