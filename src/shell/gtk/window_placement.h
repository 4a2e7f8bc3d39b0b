// Where a window goes on its monitor: sizes and positions against the
// monitor's work area, in the window system's logical pixels.
#pragma once

#include <span>

namespace ardevo::gtk {

struct PixelBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The wanted size, each side cut down to the work area but never below the
// window's minimum: a window larger than the screen shows no edge to resize
// or drag it by.
PixelSize fit_in_work_area(PixelSize wanted, PixelSize minimum, const PixelBox& work_area);

// The wanted size fitted as above and centred in the work area. A window that
// stays larger than the area (its minimum is) keeps its top-left corner, and
// with it the page's title bar, inside the area.
PixelBox centre_in_work_area(PixelSize wanted, PixelSize minimum, const PixelBox& work_area);

// A window asked to stand at `wanted` (corner and size): where every part of
// the window lies inside some work area, though it may cross from one
// monitor to the next, it keeps that place and size. Otherwise its size is
// fitted as above into each area in turn, and it goes to the place in an area
// that moves its corner the least; the first area wins a tie. The page draws
// the window's only title bar and buttons, so a window partly off the work
// areas cannot be reached. With no work area the window stays as asked.
PixelBox place_in_work_areas(const PixelBox& wanted, PixelSize minimum,
                             std::span<const PixelBox> work_areas);

}  // namespace ardevo::gtk
