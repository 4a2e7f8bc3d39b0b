// The pure parts of reading a page call from an ipc:// request: the command
// name, the body kind, the headers and the calling page's origin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/access.h"
#include "shell/page_call.h"

namespace ardevo::gtk {

// The command of "ipc://localhost/<percent-encoded command>[?query]";
// nothing for another host or a malformed escape.
std::optional<std::string> command_from_ipc_uri(std::string_view uri);

// A body sent as application/json (any parameters) is JSON text; every other
// body is raw bytes.
CallBody call_body_from(std::string_view content_type, std::vector<std::uint8_t> bytes);

// Header names lower-cased; a repeated header keeps its last value.
CallHeaders lower_cased_headers(const std::vector<std::pair<std::string, std::string>>& headers);

// The origin of the page that sent a call: the web view's current URI, unless
// the request's Origin header names another origin (a frame of another site
// inside the page), in which case that origin decides.
PageOrigin calling_page_origin(std::string_view webview_uri,
                               std::optional<std::string_view> origin_header);

// "scheme://host[:port]" of a URL, lower-cased; empty when it has no scheme.
std::string origin_of_url(std::string_view url);

}  // namespace ardevo::gtk
