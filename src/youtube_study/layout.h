// How the YouTube study window shares its width: the study panel on the
// right, at least 360 logical pixels or 36 % of the width, never wider than
// the window; the player takes the rest.
#pragma once

#include "shell/shell.h"

namespace ardevo {

struct StudyWindowLayout {
  ViewBox player;
  ViewBox panel;
};

inline constexpr double STUDY_PANEL_MIN_WIDTH = 360;
inline constexpr double STUDY_PANEL_SHARE = 0.36;

// `width` and `height` in logical pixels.
StudyWindowLayout study_window_layout(double width, double height);

}  // namespace ardevo
