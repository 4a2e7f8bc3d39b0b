// What the YouTube study window may load: the text the user types made into a
// YouTube address, the hosts that count as YouTube, the player's navigation
// decisions and the pages that may reach the study bridge.
#pragma once

#include <string>
#include <string_view>

#include "shell/shell.h"

namespace ardevo {

inline constexpr std::string_view YOUTUBE_HOME_URL = "https://www.youtube.com/";

// Never fails: an address on an allowed host over https, an 11-character
// video id, or else a search for the text.
std::string normalize_youtube_url(std::string_view text);

bool is_allowed_youtube_host(std::string_view host);

enum class PlayerNavigation {
  allow,            // the player loads it
  open_externally,  // the default browser opens it; the player stays
  refuse,           // nothing loads, nothing opens
};

// The player view's decision on the scheme and host of `url`, loaded into
// `frame` (unknown at the navigation stage, told at the response stage).
// Documents a page makes itself (blob:, data:, about:) load only into frames
// inside it: the player stays on its page.
PlayerNavigation youtube_player_navigation(std::string_view url, NavigationFrame frame);

// Pages whose script may send study events: https on YouTube's www or mobile
// host, default port.
bool may_send_study_events(std::string_view url);

// "<scheme>" and "<host>" of an absolute URL as the URL parser reads them,
// both lower-cased; empty parts when it does not parse.
struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;
};
UrlParts url_parts(std::string_view url);

}  // namespace ardevo
