// Checks arbitrary labels, keys and page addresses against the access table.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/app_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ardevo::AccessTable table = ardevo::build_app_config().value().access;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // Fields separated by newlines: key, window, web view, page address.
  std::string_view fields[4];
  for (auto& field : fields) {
    const auto end = input.find('\n');
    field = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  const auto origin = ardevo::classify_origin(fields[3]);
  (void)table.check(fields[0], fields[1], fields[2], origin);
  (void)ardevo::label_matches(fields[1], fields[2]);
  return 0;
}
