// Reads arbitrary ipc:// addresses, content types and origins as the ipc
// scheme receives them from pages. Input: the address, a newline, the
// content type, a newline, the web view's address, a newline, the Origin.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/gtk/ipc_request.h"
#include "shell/gtk/uri_text.h"

namespace {

std::string_view next_field(std::string_view& input) {
  const auto end = input.find('\n');
  const std::string_view field = input.substr(0, end);
  input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view uri = next_field(input);
  const std::string_view content_type = next_field(input);
  const std::string_view webview_uri = next_field(input);
  const std::string_view origin = input;

  if (const auto command = ardevo::gtk::command_from_ipc_uri(uri)) {
    // The name travels percent-encoded: encoding it again must lead back to it.
    const std::string again = "ipc://localhost/" + ardevo::gtk::percent_encode_component(*command);
    if (ardevo::gtk::command_from_ipc_uri(again) != command) std::abort();
  }

  std::vector<std::uint8_t> body(uri.begin(), uri.end());
  const ardevo::CallBody call_body = ardevo::gtk::call_body_from(content_type, body);
  // Either kind carries the body unchanged.
  if (const auto* raw = std::get_if<ardevo::RawBody>(&call_body); raw && raw->bytes != body) {
    std::abort();
  }
  if (const auto* json = std::get_if<ardevo::JsonBody>(&call_body);
      json && json->text != std::string_view(uri)) {
    std::abort();
  }

  (void)ardevo::gtk::calling_page_origin(webview_uri, origin);
  (void)ardevo::gtk::calling_page_origin(webview_uri, std::nullopt);
  return 0;
}
