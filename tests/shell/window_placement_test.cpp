#include <gtest/gtest.h>

#include "shell/gtk/window_placement.h"

namespace ardevo::gtk {
namespace {

constexpr PixelSize MINIMUM{760, 480};

TEST(WindowPlacement, AWindowIsCentredWhereItFitsAndFittedIntoASmallerWorkArea) {
  struct Case {
    const char* what;
    PixelSize wanted;
    PixelBox work_area;
    PixelBox placed;
  };
  const Case cases[] = {
      {"fits: centred at its own size", {1280, 860}, {0, 0, 1600, 1000}, {160, 70, 1280, 860}},
      {"exactly the work area", {1280, 860}, {0, 0, 1280, 860}, {0, 0, 1280, 860}},
      {"larger both ways: the whole work area", {1280, 860}, {0, 0, 960, 640}, {0, 0, 960, 640}},
      {"only too tall: full height, centred across", {1280, 860}, {0, 0, 1366, 768}, {43, 0, 1280, 768}},
      {"only too wide: full width, centred down", {1920, 600}, {0, 0, 1600, 1000}, {0, 200, 1600, 600}},
      {"a panel on top: the area's own origin", {1280, 860}, {0, 27, 1366, 741}, {43, 27, 1280, 741}},
      {"a second monitor right of the first", {1280, 860}, {1920, 0, 1280, 720}, {1920, 0, 1280, 720}},
      {"a monitor above and left of the first", {960, 640}, {-1280, -800, 1280, 800}, {-1120, -720, 960, 640}},
      {"smaller than the minimum: the minimum, from the area's corner", {1280, 860}, {0, 20, 640, 400},
       {0, 20, 760, 480}},
      {"an odd difference rounds towards the corner", {1001, 701}, {0, 0, 1600, 1000}, {299, 149, 1001, 701}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(centre_in_work_area(c.wanted, MINIMUM, c.work_area), c.placed);
  }
}

TEST(WindowPlacement, ASizeIsCutToTheWorkAreaButNeverBelowTheMinimum) {
  struct Case {
    const char* what;
    PixelSize wanted;
    PixelSize minimum;
    PixelSize fitted;
  };
  const PixelBox work_area{0, 0, 1366, 768};
  const Case cases[] = {
      {"fits", {1280, 720}, MINIMUM, {1280, 720}},
      {"too large", {1920, 1080}, MINIMUM, {1366, 768}},
      {"too tall only", {1000, 900}, MINIMUM, {1000, 768}},
      {"a minimum wider than the area wins", {1600, 700}, {1500, 480}, {1500, 700}},
      {"no minimum", {3000, 2000}, {0, 0}, {1366, 768}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fit_in_work_area(c.wanted, c.minimum, work_area), c.fitted);
  }
}

}  // namespace
}  // namespace ardevo::gtk
