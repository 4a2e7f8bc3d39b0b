#include "shell/gtk/ipc_request.h"

#include <algorithm>

#include "core/ascii.h"
#include "shell/gtk/uri_text.h"

namespace ardevo::gtk {
namespace {

// Strips only spaces and tabs; a text made only of them gives an empty view.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> command_from_ipc_uri(std::string_view uri) {
  constexpr std::string_view prefix = "ipc://localhost/";
  if (!uri.starts_with(prefix)) return std::nullopt;
  std::string_view path = uri.substr(prefix.size());
  path = path.substr(0, path.find_first_of("?#"));
  return percent_decode(path);
}

CallBody call_body_from(std::string_view content_type, std::vector<std::uint8_t> bytes) {
  // Parameters after ';' are cut off, so "Application/JSON ; charset=utf-8" becomes
  // "application/json" and is treated as JSON. An empty content type gives a raw body.
  const std::string media_type = lower_ascii(trim(content_type.substr(0, content_type.find(';'))));
  if (media_type == "application/json") {
    return JsonBody{std::string(bytes.begin(), bytes.end())};
  }
  return RawBody{std::move(bytes)};
}

CallHeaders lower_cased_headers(const std::vector<std::pair<std::string, std::string>>& headers) {
  CallHeaders lowered;
  // Assigning through operator[] means that "Content-Type" and "content-type" share one key, and
  // the later one overwrites the earlier.
  for (const auto& [name, value] : headers) lowered[lower_ascii(name)] = value;
  return lowered;
}

std::string origin_of_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const auto authority_end = url.find_first_of("/?#", scheme_end + 3);
  return lower_ascii(url.substr(0, authority_end));
}

PageOrigin calling_page_origin(std::string_view webview_uri,
                               std::optional<std::string_view> origin_header) {
  // An absent or empty Origin header, or one equal to the view's origin ignoring case, falls back
  // to classifying the view's full URI.
  if (origin_header && !origin_header->empty() &&
      lower_ascii(*origin_header) != origin_of_url(webview_uri)) {
    return classify_origin(*origin_header);
  }
  return classify_origin(webview_uri);
}

}  // namespace ardevo::gtk
