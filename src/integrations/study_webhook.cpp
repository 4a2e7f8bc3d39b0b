/*
 * Checks a Slack or Discord webhook address, builds its JSON body, and sends it with one blocking
 * libcurl POST. prepare_study_webhook trims the address and compares it with the accepted
 * prefixes. It puts the text under "text" for Slack, or under "content" cut to 2000 characters for
 * Discord. post_study_webhook_blocking calls it first, so a refused address never reaches the
 * network. The easy handle and header list are freed by their unique_ptr deleters on every return.
 * The reply body is collected only to quote it when the server refuses.
 */
#include "integrations/study_webhook.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/utf8_text.h"
#include "integrations/webhook_messages.h"

namespace ardevo {
namespace {

// The whole transfer (connect, send and reply) must end within 20 s or curl_easy_perform fails
// with a timeout.
constexpr long POST_TIME_LIMIT_MS = 20'000;
constexpr const char* USER_AGENT = "Ardevo/0.1";

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl write callback that appends each piece of the reply to the std::string set as WRITEDATA.
// It returns the full byte count because any smaller count makes libcurl abort the transfer.
std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

// The address the request goes to: the checked one, or the same path on
// `origin` when one is given.
// on the local stand-in.
std::string target_address(const std::string& url, const std::string& origin) {
  if (origin.empty()) return url;
  const auto host_start = url.find("://") + 3;
  const auto path_start = url.find('/', host_start);
  return origin + url.substr(path_start);
}

// libcurl's error buffer usually names the cause more precisely than the generic text for the
// code, so it is preferred when it was filled.
std::string no_body_text(CURLcode code, const char* detail) {
  return detail[0] != '\0' ? std::string(detail) : std::string(curl_easy_strerror(code));
}

}  // namespace

std::expected<WebhookPost, std::string> prepare_study_webhook(std::string_view kind,
                                                              std::string_view url,
                                                              std::string_view text) {
  const std::string address(trim_unicode_whitespace(url));
  if (kind == "slack") {
    if (!address.starts_with(SLACK_WEBHOOK_PREFIX)) {
      return std::unexpected(webhook_text::text(webhook_text::ENTER_SLACK_URL));
    }
    return WebhookPost{address, nlohmann::json{{"text", std::string(text)}}.dump()};
  }
  if (kind == "discord") {
    bool accepted = false;
    // The address is accepted when it starts with any of the Discord prefixes.
    for (std::string_view prefix : DISCORD_WEBHOOK_PREFIXES) accepted |= address.starts_with(prefix);
    if (!accepted) return std::unexpected(webhook_text::text(webhook_text::ENTER_DISCORD_URL));
    return WebhookPost{address,
                       nlohmann::json{{"content", truncate_chars(text, DISCORD_CONTENT_LIMIT)}}.dump()};
  }
  return std::unexpected(webhook_text::text(webhook_text::UNKNOWN_DESTINATION));
}

std::expected<void, std::string> post_study_webhook_blocking(std::string_view kind,
                                                             std::string_view url,
                                                             std::string_view text,
                                                             const std::string& origin) {
  auto post = prepare_study_webhook(kind, url, text);
  if (!post) return std::unexpected(std::move(post.error()));

  // curl_global_init must run before the first easy handle; call_once makes concurrent first posts
  // run it only once.
  init_curl_once();
  EasyHandle easy(curl_easy_init());
  if (!easy) return std::unexpected(std::string("curl_easy_init failed"));
  HeaderList headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  if (!headers) return std::unexpected(std::string("curl_slist_append failed"));
  // An empty "Expect:" stops libcurl from waiting for "100 Continue" on long texts.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));

  const std::string target = target_address(post->url, origin);
  std::string answer;
  char error_detail[CURL_ERROR_SIZE] = {};
  CURL* handle = easy.get();
  // Every setopt is evaluated inside the list first, then the first result that is not OK ends the
  // call. POSTFIELDS does not copy the body, so post, target, answer and error_detail must outlive
  // curl_easy_perform, as these locals do.
  for (CURLcode code :
       {curl_easy_setopt(handle, CURLOPT_URL, target.c_str()),
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, post->body.c_str()),
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(post->body.size())),
        curl_easy_setopt(handle, CURLOPT_USERAGENT, USER_AGENT),
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, POST_TIME_LIMIT_MS),
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L),
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()),
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_body),
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer),
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_detail)}) {
    if (code != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(code)));
  }

  const CURLcode result = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // Status 0 means no HTTP reply arrived, so the transport error is reported. Once a status
  // exists, the server's answer decides the outcome below.
  if (result != CURLE_OK && status == 0) {
    return std::unexpected(webhook_text::text(webhook_text::SEND_FAILED, no_body_text(result, error_detail)));
  }
  // A body that broke off counts as empty.
  if (result != CURLE_OK) answer.clear();
  // Only 2xx counts as delivered. For example, 404 with body "no such hook" becomes the rejected
  // text with that status and that body.
  if (status >= 200 && status <= 299) return {};
  return std::unexpected(webhook_text::rejected(status, to_valid_utf8(answer)));
}

}  // namespace ardevo
