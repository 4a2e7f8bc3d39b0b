#include "shell/gtk/window_placement.h"

#include <algorithm>
#include <limits>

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

// The start nearest to `wanted` of a span of `length` inside [start, start +
// available); a span longer than that starts at `start`.
int nearest_start_inside(int wanted, int start, int available, int length) {
  return std::max(start, std::min(wanted, start + available - length));
}

double squared_move(const PixelBox& from, const PixelBox& to) {
  const double dx = static_cast<double>(to.x) - from.x;
  const double dy = static_cast<double>(to.y) - from.y;
  return dx * dx + dy * dy;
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

PixelBox place_in_work_areas(const PixelBox& wanted, PixelSize minimum,
                             std::span<const PixelBox> work_areas) {
  PixelBox best = wanted;
  double best_move = std::numeric_limits<double>::infinity();
  for (const PixelBox& area : work_areas) {
    const PixelSize size = fit_in_work_area({wanted.width, wanted.height}, minimum, area);
    const PixelBox placed{nearest_start_inside(wanted.x, area.x, area.width, size.width),
                          nearest_start_inside(wanted.y, area.y, area.height, size.height),
                          size.width, size.height};
    if (placed == wanted) return placed;
    if (const double move = squared_move(wanted, placed); move < best_move) {
      best = placed;
      best_move = move;
    }
  }
  return best;
}

}  // namespace ardevo::gtk
