/*
 * Builds the localised text for a webhook reply outside 2xx: head, status number, tail, then the
 * reply body cut to FAILED_BODY_LIMIT characters.
 */
#include "integrations/webhook_messages.h"

#include "core/utf8_text.h"
#include "integrations/study_webhook.h"

namespace ardevo::webhook_text {

namespace {
inline constexpr Message REJECTED_HEAD{"送信に失敗しました（HTTP ", "Sending failed (HTTP "};
inline constexpr Message REJECTED_TAIL{"）: ", "): "};
}  // namespace

std::string rejected(long status, std::string_view body) {
  return text(REJECTED_HEAD) + std::to_string(status) + text(REJECTED_TAIL) +
         truncate_chars(body, FAILED_BODY_LIMIT);
}

}  // namespace ardevo::webhook_text
