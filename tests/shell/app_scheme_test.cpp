#include "shell/gtk/app_scheme.h"

#include <gtest/gtest.h>

#include "config/app_config.h"
#include "shell/gtk/embedded_assets.h"
#include "shell/gtk/window_builder.h"

namespace ardevo::gtk {
namespace {

// Returns the first header whose name matches exactly, letter case included, or an empty string
// when none does, so an absent header and an empty value compare the same.
std::string header(const SchemeAnswer& answer, std::string_view name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return {};
}

TEST(EmbeddedAssets, every_configured_path_is_embedded_and_decompresses) {
  // Equal counts, together with every configured path being found below, tie the table to the
  // list.
  EXPECT_EQ(embedded_assets().size(), EMBEDDED_ASSET_PATHS.size());
  for (std::string_view path : EMBEDDED_ASSET_PATHS) {
    const EmbeddedAsset* asset = find_embedded_asset(path);
    ASSERT_NE(asset, nullptr) << path;
    const auto body = decompress_asset(*asset);
    ASSERT_TRUE(body) << path;
    // asset->size is the length after inflation, so a truncated or over-long result fails here.
    EXPECT_EQ(body->size(), asset->size) << path;
  }
}

TEST(EmbeddedAssets, scripts_are_served_as_java_script) {
  for (std::string_view path : EMBEDDED_ASSET_PATHS) {
    const EmbeddedAsset* asset = find_embedded_asset(path);
    ASSERT_NE(asset, nullptr);
    // The type follows the suffix: ".js", then ".html", and any other configured path is expected
    // to be a stylesheet.
    const std::string_view expected = path.ends_with(".js")     ? "text/javascript; charset=utf-8"
                                      : path.ends_with(".html") ? "text/html; charset=utf-8"
                                                                : "text/css; charset=utf-8";
    EXPECT_EQ(asset->content_type, expected) << path;
  }
}

TEST(AppScheme, serves_the_listed_paths_exactly_with_the_policy) {
  const AppScheme scheme("script-src 'self'");
  const SchemeAnswer page = scheme.answer_for("app://localhost/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("/assets/main-epXy2s6W.js"), std::string::npos);
  EXPECT_EQ(header(page, "Content-Security-Policy"), "script-src 'self'");
  // Query and fragment are dropped before the path is matched.
  EXPECT_EQ(scheme.answer_for("app://localhost/index.html?x=1#top").status, 200);
  EXPECT_EQ(scheme.answer_for("app://localhost/assets/i18n-C63Mf2hu.js").status, 200);

  // Each address differs from a listed one by a bare root, a missing path, a suffix, letter case,
  // a doubled slash, a dot segment, another host, a longer host or a broken escape, and none is
  // normalised into a match.
  for (const char* uri : {"app://localhost/", "app://localhost", "app://localhost/index.htm",
                          "app://localhost/INDEX.html", "app://localhost//index.html",
                          "app://localhost/assets/../index.html", "app://other/index.html",
                          "app://localhost.evil/index.html", "app://localhost/%zz"}) {
    EXPECT_EQ(scheme.answer_for(uri).status, 404) << uri;
  }
}

TEST(PageStart, the_in_shell_flag_carries_the_labels_and_the_asset_base_for_local_pages_only) {
  const std::string script =
      document_start_script("http://127.0.0.1:4/t/", "player-2", "player-\"2\"");
  // The script applies its flag only when the page's protocol is app: and its host is localhost.
  EXPECT_NE(script.find("location.protocol !== 'app:' || location.host !== 'localhost'"),
            std::string::npos);
  EXPECT_NE(script.find(R"("assetBase":"http://127.0.0.1:4/t/")"), std::string::npos);
  EXPECT_NE(script.find(R"("windowLabel":"player-2")"), std::string::npos);
  EXPECT_NE(script.find(R"("webviewLabel":"player-\"2\"")"), std::string::npos);
  EXPECT_EQ(page_address("index.html"), "app://localhost/index.html");
  EXPECT_EQ(page_address("/live-subtitle.html"), "app://localhost/live-subtitle.html");
  EXPECT_EQ(page_address("https://www.youtube.com/"), "https://www.youtube.com/");
}

}  // namespace
}  // namespace ardevo::gtk
