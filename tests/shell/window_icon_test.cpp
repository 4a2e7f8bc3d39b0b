/*
 * Checks that load_app_icon decodes the embedded icon into a 128 by 128 pixbuf with an alpha
 * channel, printing its error text when it fails.
 */
#include <gtest/gtest.h>

#include "shell/gtk/window_icon.h"

namespace ardevo::gtk {
namespace {

TEST(WindowIcon, TheEmbeddedIconDecodesAs128By128WithTransparency) {
  auto icon = load_app_icon();
  ASSERT_TRUE(icon.has_value()) << icon.error();
  EXPECT_EQ(gdk_pixbuf_get_width(icon->get()), 128);
  EXPECT_EQ(gdk_pixbuf_get_height(icon->get()), 128);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon->get()));
}

}  // namespace
}  // namespace ardevo::gtk
