#include "shell/gtk/navigation_policy.h"

namespace ardevo::gtk {
namespace {

constexpr std::string_view kAppOrigin = "app://localhost";

// Whether `uri` begins with `origin` followed by its path, query, fragment
// or nothing, so "app://localhost.example/" and "app://localhost@x/" do not pass.
bool has_origin(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  const std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

bool is_app_page_address(std::string_view uri) { return has_origin(uri, kAppOrigin); }

NavigationVerdict judge_app_navigation(std::string_view uri, bool user_gesture) {
  if (is_app_page_address(uri)) return NavigationVerdict::stay;
  if (uri.starts_with("blob:") && has_origin(uri.substr(5), kAppOrigin)) {
    return NavigationVerdict::stay;
  }
  if (uri.starts_with("https://") || uri.starts_with("http://")) {
    return user_gesture ? NavigationVerdict::open_in_browser : NavigationVerdict::refuse;
  }
  return NavigationVerdict::refuse;
}

}  // namespace ardevo::gtk
