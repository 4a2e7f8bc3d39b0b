/*
 * Builds chat-completion requests for the local translation server, sends them over one reused
 * libcurl handle, and prepares each text before it is sent. translate_one_text normalises and
 * escapes the text and lays the context pairs out as alternating user and assistant messages.
 * post_chat_completion serialises them with chat_request_body, sends them with
 * ChatClient::post_json and pulls the reply's content out. With the easy option, the first
 * translation is sent again for a rewrite. ChatClient's Impl keeps the handle, header list, URL
 * and time limit, and its EnginePeerGuard is attached once in make and asked for a refusal after
 * each transfer.
 */
#include "live_translate/chat_request.h"

#include <curl/curl.h>
#include <unicode/uchar.h>

#include <cstdio>
#include <optional>

#include "core/json_depth.h"
#include "core/utf8_text.h"
#include "live_translate/engine_peer.h"
#include "live_translate/live_segments.h"
#include "live_translate/translate_messages.h"

namespace ardevo {
namespace {

using nlohmann::json;

constexpr long MAX_TOKENS = 384;

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Far above any translation's answer: a server that sends more is not
// translating, and its answer is not held in memory.
constexpr std::size_t MAX_ANSWER_BYTES = 4 * 1024 * 1024;
// How much of a reply without a translation goes into the failure message.
constexpr std::size_t SHOWN_REPLY_CHARS = 300;

struct AnswerBuffer {
  std::string text;
  bool too_large = false;
};

// The libcurl write callback. The check compares against the room left rather than adding to the
// size, so it cannot overflow. A return other than `bytes` makes libcurl end the transfer with a
// write error. For example, with 10 bytes of room left, a 16-byte chunk sets too_large and none of
// it is kept.
std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* out) {
  auto& answer = *static_cast<AnswerBuffer*>(out);
  const std::size_t bytes = size * count;
  // Never underflows: text only grows by chunks that fit, so its size stays at or below
  // MAX_ANSWER_BYTES.
  if (bytes > MAX_ANSWER_BYTES - answer.text.size()) {
    answer.too_large = true;
    return 0;  // libcurl ends the transfer
  }
  answer.text.append(data, bytes);
  return bytes;
}

// Strips one trailing comma, but never from a lone ",", and lowercases only the first letter
// before the exact comparison. So "Um," is a filler while "UM" is not.
bool is_filler_word(std::string_view word) {
  if (word.size() > 1 && word.back() == ',') word.remove_suffix(1);
  if (word.empty()) return false;
  std::string folded(word);
  if (folded[0] >= 'A' && folded[0] <= 'Z') folded[0] = static_cast<char>(folded[0] - 'A' + 'a');
  for (const char* filler : {"um", "uh", "er", "mm", "erm", "hmm"}) {
    if (folded == filler) return true;
  }
  return false;
}

// Decimal digits with one optional leading "+", read as an unsigned 32-bit
// number.
std::optional<std::uint32_t> read_u32(std::string_view text) {
  // A lone "+" becomes empty and fails. The per-digit bound keeps the 64-bit value from
  // overflowing and rejects "4294967296". Leading zeros are accepted.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Only these three exact spellings count; "2/4" or "1/3" give nothing.
std::optional<double> read_fraction(std::string_view text) {
  if (text == "1/4") return 0.25;
  if (text == "1/2") return 0.5;
  if (text == "3/4") return 0.75;
  return std::nullopt;
}

// A case-insensitive prefix test, so "Percent," and "percentage" both match.
bool starts_with_percent(std::string_view word) {
  constexpr std::string_view percent = "percent";
  if (word.size() < percent.size()) return false;
  for (std::size_t i = 0; i < percent.size(); ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != percent[i]) return false;
  }
  return true;
}

// The target is always "ja", and source_lang falls back to "en". The "form" and "glossary" keys
// are left out entirely when unset or empty.
json template_kwargs_for(const TranslateOptions& options) {
  json kwargs = {{"source_lang", options.source_lang.value_or("en")}, {"target_lang", "ja"}};
  if (options.form) kwargs["form"] = *options.form;
  if (!options.glossary.empty()) {
    json glossary = json::array();
    for (const auto& term : options.glossary) {
      glossary.push_back({{"source", term.source}, {"target", term.target}});
    }
    kwargs["glossary"] = std::move(glossary);
  }
  return kwargs;
}

}  // namespace

// Destruction runs in reverse order, so the guard is destroyed after the handle whose callbacks
// point at it. Because ChatClient holds Impl through a unique_ptr, the guard keeps its address
// when the client is moved.
struct ChatClient::Impl {
  explicit Impl(uid_t server_owner) : peer_guard(server_owner) {}
  EnginePeerGuard peer_guard;  // declared first: it outlives the handle
  std::unique_ptr<CURL, CurlDeleter> handle;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  std::string url;
  long limit_ms = 0;
};

ChatClient::ChatClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ChatClient::ChatClient(ChatClient&&) noexcept = default;
ChatClient& ChatClient::operator=(ChatClient&&) noexcept = default;
ChatClient::~ChatClient() = default;

// The guard is attached before any transfer can run. On either failure the partly built Impl is
// released by its unique_ptrs.
std::expected<ChatClient, std::string> ChatClient::make(std::chrono::milliseconds request_limit,
                                                        std::string url, uid_t server_owner) {
  auto impl = std::make_unique<Impl>(server_owner);
  impl->handle.reset(curl_easy_init());
  if (!impl->handle) return std::unexpected(std::string("failed to create the HTTP client"));
  impl->peer_guard.attach(impl->handle.get());
  impl->headers.reset(curl_slist_append(nullptr, "content-type: application/json"));
  if (!impl->headers) return std::unexpected(std::string("failed to create the HTTP client"));
  impl->url = std::move(url);
  impl->limit_ms = static_cast<long>(request_limit.count());
  return ChatClient(std::move(impl));
}

// Options are set again on each call on the same handle, so libcurl can keep the connection
// between calls. POSTFIELDS points into `body`, which stays alive until curl_easy_perform returns
// here. The HTTP status is not checked, so an error status's body comes back as the answer.
std::expected<std::string, std::string> ChatClient::post_json(const std::string& body) {
  CURL* curl = impl_->handle.get();
  AnswerBuffer answer;
  curl_easy_setopt(curl, CURLOPT_URL, impl_->url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, impl_->limit_ms);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, impl_->headers.get());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  const CURLcode result = curl_easy_perform(curl);
  // A refusal aborts the transfer with a callback error. Checking it first reports the guard's
  // port-taken text instead of libcurl's generic message, and the size check does the same for the
  // write error.
  if (auto refusal = impl_->peer_guard.take_refusal()) return std::unexpected(std::move(*refusal));
  if (answer.too_large) {
    return std::unexpected(translate_messages::text(
        translate_messages::ANSWER_TOO_LARGE, std::to_string(MAX_ANSWER_BYTES / (1024 * 1024)) + " MiB"));
  }
  if (result != CURLE_OK) {
    return std::unexpected("error sending request for url (" + impl_->url +
                           "): " + curl_easy_strerror(result));
  }
  return std::move(answer.text);
}

// nlohmann::json objects keep their keys in sorted order, so the output order does not follow the
// order written here. dump(-1) is compact, and the replace handler swaps invalid UTF-8 for U+FFFD
// instead of throwing.
std::string chat_request_body(const std::vector<ChatMessage>& messages,
                              const json& template_kwargs) {
  json list = json::array();
  for (const auto& message : messages) {
    list.push_back({{"role", message.role}, {"content", message.content}});
  }
  const json body = {{"messages", std::move(list)},
                     {"chat_template_kwargs", template_kwargs},
                     {"temperature", 0},
                     {"max_tokens", MAX_TOKENS},
                     {"cache_prompt", true}};
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The three failure paths differ. A client error passes through whole, a parse error is cut to 300
// characters, and a reply without string content is dumped again and cut the same way.
std::expected<std::string, std::string> post_chat_completion(ChatClient& client,
                                                             const std::vector<ChatMessage>& messages,
                                                             const json& template_kwargs) {
  auto answer = client.post_json(chat_request_body(messages, template_kwargs));
  if (!answer) return std::unexpected(std::move(answer.error()));
  const auto reply = parse_outside_json(*answer);
  if (!reply) return std::unexpected(truncate_chars(reply.error(), SHOWN_REPLY_CHARS));
  const json::json_pointer pointer("/choices/0/message/content");
  // Testing contains before at avoids an exception on a missing path. For example, a reply of
  // {"error":...} has no "choices", so the failure text is that reply itself.
  if (reply->contains(pointer) && reply->at(pointer).is_string()) {
    return std::string(trim_unicode_whitespace(reply->at(pointer).get_ref<const std::string&>()));
  }
  return std::unexpected(
      truncate_chars(reply->dump(-1, ' ', false, json::error_handler_t::replace), SHOWN_REPLY_CHARS));
}

// A text that is blank after normalisation returns an empty TranslatedText without any request.
// The easy rewrite runs only with allow_easy, options.easy and a non-empty first answer. It sends
// no context and asks for "ja" to "ja(easy)". If the rewrite fails or comes back empty, that
// failure is dropped and `first` fills both fields.
std::expected<TranslatedText, std::string> translate_one_text(
    ChatClient& client, std::string_view text, const std::vector<ContextPair>& context,
    const TranslateOptions& options, bool allow_easy) {
  const std::string normalized = escape_plamo_tags(normalize_translation_text(text));
  if (trim_unicode_whitespace(normalized).empty()) return TranslatedText{};

  std::vector<ChatMessage> messages;
  // Two messages per context pair, plus one for the current text.
  messages.reserve(context.size() * 2 + 1);
  for (const auto& [source, translation] : context) {
    messages.push_back({"user", escape_plamo_tags(source)});
    messages.push_back({"assistant", escape_plamo_tags(translation)});
  }
  messages.push_back({"user", normalized});

  auto first = post_chat_completion(client, messages, template_kwargs_for(options));
  if (!first) return std::unexpected(std::move(first.error()));
  if (allow_easy && options.easy && !first->empty()) {
    const json easy_kwargs = {{"source_lang", "ja"}, {"target_lang", "ja(easy)"}};
    auto easy = post_chat_completion(client, {{"user", escape_plamo_tags(*first)}}, easy_kwargs);
    if (easy && !easy->empty()) return TranslatedText{std::move(*easy), std::move(*first)};
  }
  return TranslatedText{*first, *first};
}

// Peels any run of !,.:;? from the end. "3/4?!" gives ("3/4", "?!"), and "?!" alone gives ("",
// "?!").
std::pair<std::string, std::string> split_trailing_punctuation(std::string_view word) {
  std::size_t core_end = word.size();
  while (core_end > 0 && std::string_view("!,.:;?").find(word[core_end - 1]) != std::string_view::npos) {
    --core_end;
  }
  return {std::string(word.substr(0, core_end)), std::string(word.substr(core_end))};
}

// Rounds to two decimals, then drops trailing zeros and the point. 2.5 becomes "2.50" and then
// "2.5"; 3.0 becomes "3.00", then "3.", then "3".
std::string format_decimal(double number) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", number);
  std::string text(buffer);
  while (!text.empty() && text.back() == '0') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string normalize_translation_text(std::string_view text) {
  std::vector<std::string> words;
  for (auto& word : live::split_white_space_words(text)) {
    if (!is_filler_word(word)) words.push_back(std::move(word));
  }

  std::vector<std::string> tokens;
  const std::size_t n = words.size();
  for (std::size_t i = 0; i < n;) {
    // "and" must match exactly, and only the third word may carry punctuation. "2, and 1/2" stays
    // as it is because "2," is not a number.
    if (i + 2 < n && words[i + 1] == "and") {
      const auto number = read_u32(words[i]);
      const auto [core, punctuation] = split_trailing_punctuation(words[i + 2]);
      const auto fraction = read_fraction(core);
      if (number && fraction) {
        tokens.push_back(format_decimal(*number + *fraction) + punctuation);
        i += 3;
        continue;
      }
    }
    const auto [core, punctuation] = split_trailing_punctuation(words[i]);
    // Splits at the first dash. "-1/2" fails because the number part is empty.
    if (const std::size_t dash = core.find('-'); dash != std::string::npos) {
      const auto number = read_u32(std::string_view(core).substr(0, dash));
      const auto fraction = read_fraction(std::string_view(core).substr(dash + 1));
      if (number && fraction) {
        tokens.push_back(format_decimal(*number + *fraction) + punctuation);
        ++i;
        continue;
      }
    }
    // The subtraction happens only when a trailing % exists, so an empty core never underflows.
    // For example, "1/2%" reads as "1/2", then 0.5, then "0.5%".
    const bool has_percent_sign = !core.empty() && core.back() == '%';
    const auto fraction =
        read_fraction(std::string_view(core).substr(0, core.size() - (has_percent_sign ? 1 : 0)));
    if (fraction && (has_percent_sign || (i + 1 < n && starts_with_percent(words[i + 1])))) {
      tokens.push_back(format_decimal(*fraction) + (has_percent_sign ? "%" : "") + punctuation);
      ++i;
      continue;
    }
    // An unchanged word is pushed whole, with its punctuation.
    tokens.push_back(words[i]);
    ++i;
  }

  std::string joined;
  for (const auto& token : tokens) {
    if (!joined.empty()) joined += ' ';
    joined += token;
  }
  return joined;
}

}  // namespace ardevo
