// Chat requests to the local translation server: the request body, one POST
// through libcurl, and the text normalisation applied before a text is sent.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "live_translate/translate_options.h"

namespace ardevo {

inline constexpr const char* CHAT_COMPLETIONS_URL = "http://127.0.0.1:17960/v1/chat/completions";

struct ChatMessage {
  std::string role;  // "user" or "assistant"
  std::string content;
};

// (source text, translation), oldest first.
using ContextPair = std::pair<std::string, std::string>;

// One HTTP client for the translation server: a connection kept open between
// requests, each request limited to `request_limit`. A connection whose
// server end is not `server_owner`'s is refused before the request is sent.
class ChatClient {
 public:
  static std::expected<ChatClient, std::string> make(std::chrono::milliseconds request_limit,
                                                     std::string url = CHAT_COMPLETIONS_URL,
                                                     uid_t server_owner = ::geteuid());
  ChatClient(ChatClient&&) noexcept;
  ChatClient& operator=(ChatClient&&) noexcept;
  ~ChatClient();

  // POSTs `body` as application/json; the answer's body whatever its status,
  // or the client's error text. An answer over 4 MiB fails as too large.
  std::expected<std::string, std::string> post_json(const std::string& body);

 private:
  struct Impl;
  explicit ChatClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The compact body with keys in ascending byte order.
std::string chat_request_body(const std::vector<ChatMessage>& messages,
                              const nlohmann::json& template_kwargs);

// The reply's "/choices/0/message/content", trimmed; or the client's, the
// parser's or the whole reply's text, cut to its first 300 characters.
std::expected<std::string, std::string> post_chat_completion(
    ChatClient& client, const std::vector<ChatMessage>& messages,
    const nlohmann::json& template_kwargs);

struct TranslatedText {
  std::string output;  // the easy rewrite when one was made, else `first`
  std::string first;
};

std::expected<TranslatedText, std::string> translate_one_text(
    ChatClient& client, std::string_view text, const std::vector<ContextPair>& context,
    const TranslateOptions& options, bool allow_easy);

std::string normalize_translation_text(std::string_view text);

std::pair<std::string, std::string> split_trailing_punctuation(std::string_view word);
std::string format_decimal(double number);

}  // namespace ardevo
