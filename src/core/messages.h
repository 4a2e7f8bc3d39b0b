// The back end's message language and the shape of its messages.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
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

// The Japanese or English text, by ui_is_english().
std::string bilingual(std::string_view japanese, std::string_view english);

// "<text>: <cause>" — a failed operation's message followed by the underlying
// error text, unchanged.
std::string with_cause(std::string_view text, std::string_view cause);

}  // namespace ardevo
