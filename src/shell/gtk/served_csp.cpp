/*
 * Rewrites a content security policy directive by directive. The text is split on ';' and each
 * piece is trimmed of spaces and tabs. Empty pieces are dropped and the rest rejoined with "; ".
 * The origin is appended to each directive named in ASSET_DIRECTIVES.
 */
#include "shell/gtk/served_csp.h"

#include <array>

namespace ardevo::gtk {
namespace {

constexpr std::array<std::string_view, 3> ASSET_DIRECTIVES = {"img-src", "media-src",
                                                              "connect-src"};

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  // All-blank text becomes empty so the caller drops it.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool names_asset_directive(std::string_view directive) {
  // The name runs up to the first space or tab and must match exactly. With origin O, "img-src
  // data:" becomes "img-src data: O".
  const std::string_view name = directive.substr(0, directive.find_first_of(" \t"));
  for (std::string_view wanted : ASSET_DIRECTIVES) {
    if (name == wanted) return true;
  }
  return false;
}

}  // namespace

std::string policy_with_asset_origin(std::string_view policy, std::string_view origin) {
  std::string served;
  std::size_t start = 0;
  // Using <= runs one last pass after a trailing ';', which yields an empty, skipped directive.
  while (start <= policy.size()) {
    const std::size_t end = std::min(policy.find(';', start), policy.size());
    const std::string_view directive = trim(policy.substr(start, end - start));
    if (!directive.empty()) {
      if (!served.empty()) served += "; ";
      served += directive;
      if (names_asset_directive(directive)) {
        served += ' ';
        served += origin;
      }
    }
    start = end + 1;
  }
  return served;
}

}  // namespace ardevo::gtk
