// Answers a custom-scheme request with a status, a content type, headers and
// a body.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ardevo::gtk {

struct SchemeAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Main thread only.
void finish_scheme_request(WebKitURISchemeRequest* request, SchemeAnswer&& answer);

}  // namespace ardevo::gtk
