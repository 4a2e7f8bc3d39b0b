#include "youtube_study/url_rules.h"

#include <curl/curl.h>

#include <array>
#include <memory>

#include "core/ascii.h"
#include "core/utf8_text.h"

namespace ardevo {
namespace {

constexpr std::array<std::string_view, 4> kExactHosts = {
    "youtube.com", "youtu.be", "accounts.google.com", "consent.youtube.com"};
constexpr std::array<std::string_view, 3> kDottedSuffixes = {".youtube.com", ".google.com",
                                                             ".googleusercontent.com"};
constexpr std::array<std::string_view, 2> kBridgeHosts = {"www.youtube.com", "m.youtube.com"};
constexpr std::size_t kVideoIdLength = 11;

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;

struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

std::string part_of(CURLU* url, CURLUPart part) {
  CurlText value;
  if (curl_url_get(url, part, &value.text, 0) != CURLUE_OK || !value.text) return {};
  return value.text;
}

// Parses an absolute URL of any scheme; none when it does not parse.
UrlHandle parse_url(std::string_view text) {
  UrlHandle url(curl_url());
  if (!url) return nullptr;
  const std::string copy(text);
  if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return nullptr;
  }
  return url;
}

// The parsed https URL written back with its host in lower case; empty when
// it is not https on an allowed host.
std::string allowed_https_url(std::string_view text) {
  UrlHandle url = parse_url(text);
  if (!url) return {};
  if (lower_ascii(part_of(url.get(), CURLUPART_SCHEME)) != "https") return {};
  const std::string host = lower_ascii(part_of(url.get(), CURLUPART_HOST));
  if (!is_allowed_youtube_host(host)) return {};
  if (curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK) return {};
  if (curl_url_set(url.get(), CURLUPART_SCHEME, "https", 0) != CURLUE_OK) return {};
  return part_of(url.get(), CURLUPART_URL);
}

bool is_video_id(std::string_view text) {
  if (text.size() != kVideoIdLength) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// application/x-www-form-urlencoded, as a browser encodes a form value.
std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

}  // namespace

bool is_allowed_youtube_host(std::string_view host) {
  if (host.empty()) return false;
  const std::string lower = lower_ascii(host);
  for (const auto exact : kExactHosts) {
    if (lower == exact) return true;
  }
  for (const auto suffix : kDottedSuffixes) {
    if (lower.size() > suffix.size() && lower.ends_with(suffix)) return true;
  }
  return false;
}

std::string normalize_youtube_url(std::string_view text) {
  const std::string_view t = trim_unicode_whitespace(text);
  if (t.empty()) return std::string(YOUTUBE_HOME_URL);
  if (std::string url = allowed_https_url(t); !url.empty()) return url;
  if (t.find('/') != std::string_view::npos) {
    if (std::string url = allowed_https_url("https://" + std::string(t)); !url.empty()) return url;
  }
  if (is_video_id(t)) return "https://www.youtube.com/watch?v=" + std::string(t);
  return "https://www.youtube.com/results?search_query=" + form_encode(t);
}

UrlParts url_parts(std::string_view url) {
  UrlHandle parsed = parse_url(url);
  if (!parsed) return {};
  return {lower_ascii(part_of(parsed.get(), CURLUPART_SCHEME)),
          lower_ascii(part_of(parsed.get(), CURLUPART_HOST)),
          part_of(parsed.get(), CURLUPART_PORT)};
}

PlayerNavigation youtube_player_navigation(std::string_view url, NavigationFrame frame) {
  // These schemes carry no host; the URL parser may not take them, so the
  // scheme is read off the text first.
  const auto colon = url.find(':');
  const std::string scheme = lower_ascii(url.substr(0, colon == std::string_view::npos ? 0 : colon));
  if (scheme == "blob" || scheme == "data" || scheme == "about") {
    if (frame == NavigationFrame::sub) return PlayerNavigation::allow;
    if (frame == NavigationFrame::top) return PlayerNavigation::refuse;
    // Frame unknown. blob: and data: documents are answered by a response,
    // where the frame is known. about: documents have none, so only a
    // frame's srcdoc passes (a top frame's is undone by the view once it
    // commits); a frame refused about:blank keeps the empty document it
    // starts with.
    if (scheme != "about") return PlayerNavigation::allow;
    const std::string_view rest = url.substr(colon + 1);
    return rest.substr(0, rest.find_first_of("?#")) == "srcdoc" ? PlayerNavigation::allow
                                                                : PlayerNavigation::refuse;
  }
  if (scheme != "https" && scheme != "http") return PlayerNavigation::refuse;
  const UrlParts parts = url_parts(url);
  if (parts.scheme.empty()) return PlayerNavigation::refuse;
  if (parts.scheme == "https" && is_allowed_youtube_host(parts.host)) return PlayerNavigation::allow;
  return PlayerNavigation::open_externally;
}

bool may_send_study_events(std::string_view url) {
  const UrlParts parts = url_parts(url);
  if (parts.scheme != "https" || !(parts.port.empty() || parts.port == "443")) return false;
  for (const auto host : kBridgeHosts) {
    if (parts.host == host) return true;
  }
  return false;
}

}  // namespace ardevo
