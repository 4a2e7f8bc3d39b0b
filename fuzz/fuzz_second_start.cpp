// Reads arbitrary lines as the message of a second start, as the running
// instance receives them on its socket: an accepted message holds valid
// UTF-8 and survives being written and read again.
#include <glib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/gtk/second_start_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto start = ardevo::gtk::parse_second_start(line);
  if (!start) return 0;
  // The sender writes its own arguments and working folder, which cannot hold
  // a NUL; a message with one is only read.
  auto has_nul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  if (has_nul(start->working_directory) ||
      std::any_of(start->args.begin(), start->args.end(), has_nul)) {
    return 0;
  }
  auto valid = [](const std::string& text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
  };
  for (const auto& arg : start->args) {
    if (!valid(arg)) std::abort();
  }
  if (!valid(start->working_directory)) std::abort();

  std::string written = ardevo::gtk::format_second_start(start->args, start->working_directory);
  if (written.empty() || written.back() != '\n') std::abort();
  written.pop_back();
  const auto again = ardevo::gtk::parse_second_start(written);
  if (!again || again->args != start->args || again->working_directory != start->working_directory) {
    std::abort();
  }
  return 0;
}
