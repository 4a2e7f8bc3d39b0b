// app://localhost/<path>: the embedded pages and assets, decompressed when
// served, under exactly their listed paths, with the content security policy.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "shell/gtk/scheme_response.h"

namespace ardevo::gtk {

class AppScheme {
 public:
  // `policy` is the content security policy as served.
  explicit AppScheme(std::string policy) : policy_(std::move(policy)) {}

  void register_on(WebKitWebContext* context);

  // The answer for one app:// URI.
  SchemeAnswer answer_for(std::string_view uri) const;

 private:
  std::string policy_;
};

}  // namespace ardevo::gtk
