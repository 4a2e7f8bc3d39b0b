// Where the application's own web views may go: they stay on the app pages.
// A web address the user follows (a click, a key) opens in the system's
// browser instead; every other navigation is refused.
#pragma once

#include <string_view>

namespace ardevo::gtk {

enum class NavigationVerdict { stay, open_in_browser, refuse };

// The verdict on a navigation of an app web view to `uri`: app://localhost
// pages (and blobs they made) stay; http and https addresses open in the
// browser when a user gesture started the navigation; the rest is refused.
NavigationVerdict judge_app_navigation(std::string_view uri, bool user_gesture);

// Whether `uri` is one of the application's own pages.
bool is_app_page_address(std::string_view uri);

}  // namespace ardevo::gtk
