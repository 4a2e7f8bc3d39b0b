#include "shell/gtk/window_placement.h"

#include <algorithm>

namespace ardevo::gtk {
namespace {

int fit_side(int wanted, int minimum, int available) {
  return std::max(std::min(wanted, available), minimum);
}

// The start of a span of `length` centred in [start, start + available); a
// span longer than that starts at `start`.
int centred_start(int start, int available, int length) {
  return start + std::max(0, (available - length) / 2);
}

}  // namespace

PixelSize fit_in_work_area(PixelSize wanted, PixelSize minimum, const PixelBox& work_area) {
  return {fit_side(wanted.width, minimum.width, work_area.width),
          fit_side(wanted.height, minimum.height, work_area.height)};
}

PixelBox centre_in_work_area(PixelSize wanted, PixelSize minimum, const PixelBox& work_area) {
  const PixelSize size = fit_in_work_area(wanted, minimum, work_area);
  return {centred_start(work_area.x, work_area.width, size.width),
          centred_start(work_area.y, work_area.height, size.height), size.width, size.height};
}

}  // namespace ardevo::gtk
