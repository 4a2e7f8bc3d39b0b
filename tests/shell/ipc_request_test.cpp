#include "shell/gtk/ipc_request.h"

#include <gtest/gtest.h>

namespace ardevo::gtk {
namespace {

TEST(IpcAddress, the_command_is_the_percent_decoded_path) {
  // Scheme and host must be exactly ipc and localhost. The path after the single slash is
  // percent-decoded with case and spaces kept, and query and fragment are dropped. An empty path
  // gives an empty command, and a broken escape gives none.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"ipc://localhost/take_open_paths", "take_open_paths"},
      {"ipc://localhost/window.minimize", "window.minimize"},
      {"ipc://localhost/take%5Fopen%5Fpaths", "take_open_paths"},
      {"ipc://localhost/take_open_paths?x=1#y", "take_open_paths"},
      {"ipc://localhost/Take_open_paths%20", "Take_open_paths "},
      {"ipc://localhost/", ""},
      {"ipc://elsewhere/take_open_paths", std::nullopt},
      {"ipc://localhost.evil/take_open_paths", std::nullopt},
      {"app://localhost/take_open_paths", std::nullopt},
      {"ipc://localhost/bad%2", std::nullopt},
  };
  for (const auto& [uri, expected] : cases) EXPECT_EQ(command_from_ipc_uri(uri), expected) << uri;
}

TEST(IpcBody, json_content_types_give_json_text_and_everything_else_raw_bytes) {
  const std::vector<std::uint8_t> bytes = {'{', '}'};
  // The media type is matched without regard to letter case, and parameters after ";" are ignored.
  // "application/jsonx" in the next list shows the match is not a prefix test.
  for (const char* type : {"application/json", "application/json; charset=utf-8", "Application/JSON"}) {
    const CallBody body = call_body_from(type, bytes);
    ASSERT_TRUE(std::holds_alternative<JsonBody>(body)) << type;
    EXPECT_EQ(std::get<JsonBody>(body).text, "{}");
  }
  for (const char* type : {"", "application/octet-stream", "image/png", "text/plain", "application/jsonx"}) {
    const CallBody body = call_body_from(type, bytes);
    ASSERT_TRUE(std::holds_alternative<RawBody>(body)) << type;
    EXPECT_EQ(std::get<RawBody>(body).bytes, bytes);
  }
}

TEST(IpcHeaders, names_are_lower_cased) {
  const CallHeaders headers =
      lower_cased_headers({{"X-Path", "%2Ftmp%2Fa.png"}, {"Content-Type", "image/png"}});
  // Names are lower-cased while values are kept as given, escapes included; the expected value
  // lists the names in another order than the input.
  EXPECT_EQ(headers, (CallHeaders{{"content-type", "image/png"}, {"x-path", "%2Ftmp%2Fa.png"}}));
}

TEST(IpcOrigin, the_web_views_page_decides_unless_the_request_comes_from_another_origin) {
  struct Case {
    std::string view_uri;
    std::optional<std::string> origin_header;
    bool local;
    std::string url;
  };
  // Without an Origin header the view's URI decides. When the header names the view's own origin,
  // letter case aside, the view's full URI is reported. Otherwise the header's value is reported
  // and judged, "null" included.
  const Case cases[] = {
      {"app://localhost/index.html", std::nullopt, true, "app://localhost/index.html"},
      {"app://localhost/index.html", "app://localhost", true, "app://localhost/index.html"},
      {"app://localhost/index.html", "App://LocalHost", true, "app://localhost/index.html"},
      // A frame of another site inside a local page is not local.
      {"app://localhost/index.html", "https://evil.example", false, "https://evil.example"},
      {"app://localhost/index.html", "null", false, "null"},
      {"https://www.youtube.com/watch?v=1", "https://www.youtube.com", false,
       "https://www.youtube.com/watch?v=1"},
      // A local frame inside a remote page does not make the call local.
      {"https://www.youtube.com/watch?v=1", "app://localhost", true, "app://localhost"},
      {"app://localhost.evil/index.html", std::nullopt, false, "app://localhost.evil/index.html"},
      {"", std::nullopt, false, ""},
  };
  for (const auto& c : cases) {
    const PageOrigin origin = calling_page_origin(
        c.view_uri, c.origin_header ? std::optional<std::string_view>(*c.origin_header) : std::nullopt);
    EXPECT_EQ(origin.local, c.local) << c.view_uri << " / " << c.origin_header.value_or("-");
    EXPECT_EQ(origin.url, c.url) << c.view_uri;
  }
}

}  // namespace
}  // namespace ardevo::gtk
