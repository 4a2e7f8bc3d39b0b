// Reads arbitrary request lines of the loopback asset server: the target
// with its token, and a Range header against a file size. Input: the target,
// a newline, the Range value, a newline, then the file size as eight bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

#include "shell/gtk/asset_request.h"

namespace {

constexpr std::string_view TOKEN = "0123456789abcdef0123456789abcdef";

std::string_view next_field(std::string_view& input) {
  const auto end = input.find('\n');
  const std::string_view field = input.substr(0, end);
  input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view target = next_field(input);
  const std::string_view range = next_field(input);
  std::uint64_t file_size = 0;
  if (!input.empty()) std::memcpy(&file_size, input.data(), std::min(input.size(), sizeof file_size));

  const auto path = ardevo::gtk::parse_asset_target(target, TOKEN);
  if (path && (!path->starts_with('/') || path->find('\0') != std::string::npos ||
               !target.starts_with(std::string("/") + std::string(TOKEN) + "/"))) {
    std::abort();
  }
  (void)ardevo::gtk::content_type_for(target);

  const auto request = ardevo::gtk::parse_range(range, file_size);
  if (const auto* bytes = std::get_if<ardevo::gtk::ByteRange>(&request)) {
    if (bytes->first > bytes->last || bytes->last >= file_size ||
        bytes->length() > file_size) {
      std::abort();
    }
  }
  return 0;
}
