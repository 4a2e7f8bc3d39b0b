/*
 * Checks how the study window's width is split between the player on the left and the panel on the
 * right.
 */
#include "youtube_study/layout.h"

#include <gtest/gtest.h>

namespace ardevo {
namespace {

TEST(StudyWindowLayout, panel_keeps_its_minimum_share_and_never_exceeds_the_window) {
  struct Case {
    double width, panel, player;
  };
  // At 1400 the panel takes 504, 36% of the width; at 900 that share would be 324, so the 360
  // minimum applies; at 300 the panel fills the window.
  const Case cases[] = {{300, 300, 0}, {360, 360, 0}, {900, 360, 540}, {1000, 360, 640},
                        {1400, 504, 896}, {2000, 720, 1280}, {0, 0, 0}};
  for (const auto& c : cases) {
    const StudyWindowLayout layout = study_window_layout(c.width, 700);
    EXPECT_EQ(layout.player, (ViewBox{0, 0, c.player, 700})) << c.width;
    EXPECT_EQ(layout.panel, (ViewBox{c.player, 0, c.panel, 700})) << c.width;
  }
}

}  // namespace
}  // namespace ardevo
