/*
 * Checks the page shown when the player can't load, and that its retry link appears only for an
 * address the player may load.
 */
#include "youtube_study/load_failed_page.h"

#include <gtest/gtest.h>

namespace ardevo {
namespace {

TEST(LoadFailedPage, links_back_only_to_an_address_the_player_may_load_written_as_text) {
  // The address contains a quote, angle brackets and an ampersand; the expected href has each one
  // escaped as an entity, so no script tag survives.
  const std::string page = player_load_failed_page("https://www.youtube.com/watch?v=abc&t=1\"><script>");
  EXPECT_NE(page.find("<h1>Couldn&#39;t load the page</h1>"), std::string::npos) << page;
  EXPECT_NE(page.find("href=\"https://www.youtube.com/watch?v=abc&amp;t=1&quot;&gt;&lt;script&gt;\""), std::string::npos)
      << page;
  EXPECT_EQ(page.find("<script"), std::string::npos);

  for (const char* refused :
       {"https://www.example.org/x", "javascript:alert(1)", "", "about:blank", "data:text/html,x"}) {
    const std::string other = player_load_failed_page(refused);
    // Refused addresses get no retry link but still show the connection hint.
    EXPECT_EQ(other.find("id=\"retry\""), std::string::npos) << refused;
    EXPECT_NE(other.find("Check that this PC is connected to the internet."), std::string::npos) << refused;
  }
}

}  // namespace
}  // namespace ardevo
