/*
 * Checks policy_with_asset_origin, which appends the given asset server origin to the end of the
 * connect-src, img-src and media-src directives of a content security policy and leaves the other
 * directives as they are.
 */
#include "shell/gtk/served_csp.h"

#include <gtest/gtest.h>

#include "config/app_config.h"

namespace ardevo::gtk {
namespace {

TEST(ServedPolicy, admits_the_asset_server_where_media_images_and_connections_load_from) {
  const std::string served =
      policy_with_asset_origin(CONTENT_SECURITY_POLICY, "http://127.0.0.1:40123");
  EXPECT_EQ(served,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "connect-src 'self' ipc: http://ipc.localhost http://localhost:1420 "
            "ws://localhost:1420 ws://localhost:1421 asset: http://asset.localhost "
            "https://asset.localhost http://127.0.0.1:40123; "
            "img-src 'self' asset: http://asset.localhost https://asset.localhost blob: data: "
            "http://127.0.0.1:40123; "
            "media-src 'self' asset: http://asset.localhost https://asset.localhost blob: "
            "http://127.0.0.1:40123");
}

TEST(ServedPolicy, leaves_other_directives_and_names_that_only_look_alike_untouched) {
  // Directives match by whole name, so img-srcset is not taken for img-src; a media-src of 'none'
  // still gets the origin appended, and an empty policy stays empty.
  EXPECT_EQ(policy_with_asset_origin("script-src 'self'; img-srcset x; media-src 'none'", "http://o"),
            "script-src 'self'; img-srcset x; media-src 'none' http://o");
  EXPECT_EQ(policy_with_asset_origin("", "http://o"), "");
}

}  // namespace
}  // namespace ardevo::gtk
