#include "shell/gtk/window_placement.h"

#include <algorithm>
#include <limits>
#include <vector>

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

// The ends of the span [start, start + length) of a box and every edge of
// an area inside that span, along the side that `at` and `length_of` name.
std::vector<int> cut_points(int start, int length, std::span<const PixelBox> areas,
                            int PixelBox::*at, int PixelBox::*length_of) {
  std::vector<int> points{start, start + length};
  for (const PixelBox& area : areas) {
    for (const int edge : {area.*at, area.*at + area.*length_of}) {
      if (edge > start && edge < start + length) points.push_back(edge);
    }
  }
  std::ranges::sort(points);
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// True when the work areas together cover every pixel of `box`. The areas'
// edges cut the box into cells that each lie wholly inside an area or wholly
// outside it; the box is covered when every cell lies inside one.
bool covered_by(const PixelBox& box, std::span<const PixelBox> areas) {
  const std::vector<int> xs = cut_points(box.x, box.width, areas, &PixelBox::x, &PixelBox::width);
  const std::vector<int> ys = cut_points(box.y, box.height, areas, &PixelBox::y, &PixelBox::height);
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
      const bool inside = std::ranges::any_of(areas, [&](const PixelBox& a) {
        return a.x <= xs[i] && xs[i + 1] <= a.x + a.width && a.y <= ys[j] && ys[j + 1] <= a.y + a.height;
      });
      if (!inside) return false;
    }
  }
  return true;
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
  if (covered_by(wanted, work_areas)) return wanted;
  PixelBox best = wanted;
  double best_move = std::numeric_limits<double>::infinity();
  for (const PixelBox& area : work_areas) {
    const PixelSize size = fit_in_work_area({wanted.width, wanted.height}, minimum, area);
    const PixelBox placed{nearest_start_inside(wanted.x, area.x, area.width, size.width),
                          nearest_start_inside(wanted.y, area.y, area.height, size.height),
                          size.width, size.height};
    if (const double move = squared_move(wanted, placed); move < best_move) {
      best = placed;
      best_move = move;
    }
  }
  return best;
}

}  // namespace ardevo::gtk
