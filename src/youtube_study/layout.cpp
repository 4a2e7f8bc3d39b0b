/*
 * Splits a window's width between the player on the left and the panel on the right. Example:
 * width 800 gives a 360 panel, since 360 beats 36% (288), and a 440 player. Width 300 gives a 300
 * panel and a player 0 wide.
 */
#include "youtube_study/layout.h"

#include <algorithm>

namespace ardevo {

StudyWindowLayout study_window_layout(double width, double height) {
  const double panel = std::min(width, std::max(STUDY_PANEL_MIN_WIDTH, STUDY_PANEL_SHARE * width));
  const double player = std::max(0.0, width - panel);
  return {{0, 0, player, height}, {player, 0, panel, height}};
}

}  // namespace ardevo
