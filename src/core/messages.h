// The back end's message language and its one shape of failure messages:
// every room's catalogue declares its texts as Message pairs and answers them
// through text().
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ardevo {

// A language decision taken once, on first use, from a source of preferred
// language names; concurrent first callers wait for that one reading.
class UiLanguageOnce {
 public:
  using Source = std::function<std::vector<std::string>()>;
  explicit UiLanguageOnce(Source source) : source_(std::move(source)) {}
  bool english();

 private:
  Source source_;
  std::once_flag once_;
  bool english_ = true;
};

// True when messages are English. Decided once per process, on first use,
// from the preferred UI language; any thread may call it.
bool ui_is_english();

// A message in both languages, Japanese first as in bilingual().
struct Message {
  std::string_view japanese;
  std::string_view english;
};

// The Japanese or English text, by ui_is_english().
std::string bilingual(std::string_view japanese, std::string_view english);
std::string text(const Message& message);
// "<text>: <cause>" in the message language.
std::string text(const Message& message, std::string_view cause);

// "<text>: <cause>" — a failed operation's message followed by the underlying
// error text, unchanged.
std::string with_cause(std::string_view text, std::string_view cause);

// The system's text for an error number: "<strerror> (os error <n>)".
std::string os_error_text(int error_number);
// The same for an error code of the system or generic category; other
// categories give their own message.
std::string os_error_text(const std::error_code& error);

}  // namespace ardevo
