/*
 * Checks the address rules for the study window: how typed text becomes the address to load, which
 * hosts are allowed, what the player does with a navigation in each kind of frame, and which pages
 * may send study events.
 */
#include "youtube_study/url_rules.h"

#include <gtest/gtest.h>

namespace ardevo {
namespace {

struct NormalizeCase {
  const char* typed;
  const char* address;
};

TEST(YoutubeUrlRules, typed_text_becomes_an_address_a_video_or_a_search) {
  const NormalizeCase cases[] = {
      {"", "https://www.youtube.com/"},
      {"   \t", "https://www.youtube.com/"},
      {"\xE3\x80\x80", "https://www.youtube.com/"},  // ideographic space
      {"https://www.youtube.com/watch?v=abc_DEF-123", "https://www.youtube.com/watch?v=abc_DEF-123"},
      {"  https://www.youtube.com/watch?v=abc_DEF-123&t=42s ",
       "https://www.youtube.com/watch?v=abc_DEF-123&t=42s"},
      {"HTTPS://M.YouTube.com/watch?v=x", "https://m.youtube.com/watch?v=x"},
      {"https://youtu.be/abc_DEF-123?t=5", "https://youtu.be/abc_DEF-123?t=5"},
      {"https://www.youtube.com/shorts/abc_DEF-123", "https://www.youtube.com/shorts/abc_DEF-123"},
      {"https://www.youtube.com/embed/abc_DEF-123", "https://www.youtube.com/embed/abc_DEF-123"},
      {"https://music.youtube.com/watch?v=x", "https://music.youtube.com/watch?v=x"},
      {"www.youtube.com/watch?v=abc_DEF-123", "https://www.youtube.com/watch?v=abc_DEF-123"},
      {"youtube.com", "https://www.youtube.com/results?search_query=youtube.com"},
      {"abc_DEF-123", "https://www.youtube.com/watch?v=abc_DEF-123"},
      {"abc_DEF-12", "https://www.youtube.com/results?search_query=abc_DEF-12"},
      {"abc_DEF-1234", "https://www.youtube.com/results?search_query=abc_DEF-1234"},
      {"abc.DEF-123", "https://www.youtube.com/results?search_query=abc.DEF-123"},
      {"cats and dogs", "https://www.youtube.com/results?search_query=cats+and+dogs"},
      {"http://www.youtube.com/watch?v=x",
       "https://www.youtube.com/results?search_query=http%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3Dx"},
      {"https://evil.example/watch",
       "https://www.youtube.com/results?search_query=https%3A%2F%2Fevil.example%2Fwatch"},
      {"https://www.youtube.com.evil.example/",
       "https://www.youtube.com/results?search_query=https%3A%2F%2Fwww.youtube.com.evil.example%2F"},
      {"a&b=c", "https://www.youtube.com/results?search_query=a%26b%3Dc"},
      {"\xE7\x8C\xAB", "https://www.youtube.com/results?search_query=%E7%8C%AB"},
  };
  // In the search query, spaces become +, while &, =, :, / and ? and each non-ASCII byte are
  // percent-encoded in upper-case hex.
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_youtube_url(c.typed), c.address) << "typed: " << c.typed;
  }
}

TEST(YoutubeUrlRules, hosts_are_allowed_by_exact_name_or_dotted_suffix) {
  // A suffix match needs a dot before the allowed name, so notyoutube.com, xgoogle.com and a bare
  // ".youtube.com" fail; google.com and googleusercontent.com count only through a subdomain,
  // youtu.be counts only as itself, and case is ignored.
  const std::pair<const char*, bool> cases[] = {
      {"youtube.com", true},          {"www.youtube.com", true},
      {"m.youtube.com", true},        {"music.youtube.com", true},
      {"WWW.YOUTUBE.COM", true},      {"youtu.be", true},
      {"accounts.google.com", true},  {"consent.youtube.com", true},
      {"www.google.com", true},       {"lh3.googleusercontent.com", true},
      {"", false},                    {"google.com", false},
      {"notyoutube.com", false},      {"youtube.com.evil.example", false},
      {"xgoogle.com", false},         {"googleusercontent.com", false},
      {"www.youtu.be", false},        {".youtube.com", false},
  };
  for (const auto& [host, allowed] : cases) {
    EXPECT_EQ(is_allowed_youtube_host(host), allowed) << host;
  }
}

TEST(YoutubeUrlRules, player_navigations_load_open_outside_or_stop) {
  using N = PlayerNavigation;
  // Allowed https hosts load in the player; other http and https addresses, including plain-http
  // YouTube, open outside; every other scheme is stopped.
  const std::pair<const char*, N> cases[] = {
      {"https://www.youtube.com/watch?v=x", N::allow},
      {"https://accounts.google.com/signin", N::allow},
      {"https://i.ytimg.googleusercontent.com/x", N::allow},
      {"https://example.com/", N::open_externally},
      {"http://www.youtube.com/", N::open_externally},
      {"http://example.com/", N::open_externally},
      {"https://www.youtube.com.evil.example/", N::open_externally},
      {"mailto:someone@example.com", N::refuse},
      {"file:///etc/passwd", N::refuse},
      {"javascript:alert(1)", N::refuse},
      {"app://localhost/index.html", N::refuse},
      {"ipc://localhost/take_open_paths", N::refuse},
  };
  // Addresses on the network are judged alike in every frame.
  for (const auto frame : {NavigationFrame::top, NavigationFrame::sub, NavigationFrame::unknown}) {
    for (const auto& [url, verdict] : cases) {
      EXPECT_EQ(youtube_player_navigation(url, frame), verdict) << url << " in frame " << int(frame);
    }
  }
}

TEST(YoutubeUrlRules, page_made_documents_load_into_frames_never_over_the_player) {
  using N = PlayerNavigation;
  struct Case {
    const char* url;
    N top;
    N sub;
    N unknown;  // the navigation stage; blob: and data: meet the response stage later
  };
  // The top frame refuses all of these and subframes allow all of them. At the unknown stage,
  // blob: and data: match in any case, about:srcdoc must match exactly apart from a fragment, and
  // about:blank is refused in any case.
  const Case cases[] = {
      {"blob:https://www.youtube.com/0d2c9a4e-1f7b-4c1e-9b1a-1234567890ab", N::refuse, N::allow, N::allow},
      {"BLOB:https://www.youtube.com/1234", N::refuse, N::allow, N::allow},
      {"data:text/html,hi", N::refuse, N::allow, N::allow},
      {"about:blank", N::refuse, N::allow, N::refuse},
      {"about:blank#frame", N::refuse, N::allow, N::refuse},
      {"About:Blank", N::refuse, N::allow, N::refuse},
      {"about:srcdoc", N::refuse, N::allow, N::allow},
      {"about:srcdoc#x", N::refuse, N::allow, N::allow},
      {"about:srcdocs", N::refuse, N::allow, N::refuse},
      {"about:SRCDOC", N::refuse, N::allow, N::refuse},
      {"about:", N::refuse, N::allow, N::refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(youtube_player_navigation(c.url, NavigationFrame::top), c.top) << c.url;
    EXPECT_EQ(youtube_player_navigation(c.url, NavigationFrame::sub), c.sub) << c.url;
    EXPECT_EQ(youtube_player_navigation(c.url, NavigationFrame::unknown), c.unknown) << c.url;
  }
}

TEST(YoutubeUrlRules, only_www_and_mobile_youtube_pages_may_send_study_events) {
  // Only https on www or m.youtube.com passes, and only on the default port; the @ makes
  // evil.example the actual host, so that address is refused.
  const std::pair<const char*, bool> cases[] = {
      {"https://www.youtube.com/watch?v=x", true},
      {"https://m.youtube.com/", true},
      {"https://www.youtube.com:443/", true},
      {"https://music.youtube.com/watch?v=x", false},
      {"https://www.google.com/", false},
      {"https://lh3.googleusercontent.com/", false},
      {"http://www.youtube.com/", false},
      {"https://www.youtube.com:8443/", false},
      {"https://www.youtube.com.evil.example/", false},
      {"https://www.youtube.com@evil.example/", false},
      {"app://localhost/youtube-study.html", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) {
    EXPECT_EQ(may_send_study_events(url), allowed) << url;
  }
}

}  // namespace
}  // namespace ardevo
