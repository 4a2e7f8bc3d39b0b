/*
 * Tests three window placement helpers on pixel boxes. centre_in_work_area fits a wanted size to
 * one work area and centres it, and fit_in_work_area only cuts a size to an area.
 * place_in_work_areas keeps a saved box where the work areas together cover it, and otherwise
 * moves it the least into one of them. Every result is held to a minimum size, which wins over an
 * area that is smaller.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "shell/gtk/window_placement.h"

namespace ardevo::gtk {

// Boxes in failure messages as corner and size rather than bytes.
void PrintTo(const PixelBox& box, std::ostream* out) {
  *out << "{" << box.x << ", " << box.y << ", " << box.width << ", " << box.height << "}";
}

namespace {

// With a work area smaller than this, the window overhangs the area from its top-left corner.
constexpr PixelSize MINIMUM{760, 480};

TEST(WindowPlacement, AWindowIsCentredWhereItFitsAndFittedIntoASmallerWorkArea) {
  struct Case {
    const char* what;
    PixelSize wanted;
    PixelBox work_area;
    PixelBox placed;
  };
  // Spare space is split evenly: (1600-1280)/2=160 across and (1000-860)/2=70 down. An axis that
  // does not fit takes the area's full length at its origin, so on 1366 by 768 the window gets
  // x=(1366-1280)/2=43 and y=0.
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
    // Odd differences round down, so (1600-1001)/2=299.5 gives 299. Negative origins add the same
    // way: -1280+(1280-960)/2=-1120 and -800+(800-640)/2=-720.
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
  // Each axis is min(wanted, area), then raised to the minimum: 1600 is cut to 1366 and raised to
  // 1500, while 700 fits as it is. A {0, 0} minimum leaves plain cutting.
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

TEST(WindowPlacement, AWindowKeepsItsPlaceWhereTheWorkAreasCoverItAndIsOtherwiseMovedTheLeastIntoOne) {
  struct Case {
    const char* what;
    PixelBox wanted;
    std::vector<PixelBox> work_areas;
    PixelBox placed;
  };
  const std::vector<PixelBox> one_screen{{0, 0, 1920, 1080}};
  // A smaller monitor right of the first, with a panel along its top.
  const std::vector<PixelBox> two_screens{{0, 0, 1920, 1080}, {1920, 32, 1280, 992}};
  // Four equal monitors in a square; the bottom-right one last.
  const std::vector<PixelBox> four_screens{
      {0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, {0, 1080, 1920, 1080}, {1920, 1080, 1920, 1080}};
  // A box covered by the areas together stays as it is, even across a seam or where four monitors
  // meet. Otherwise each axis is clamped into an area: 1860 with width 960 in 1920 goes to
  // 1920-960=960, and 1040 with height 640 goes to 1080-640=440. A box at 221 with height 860
  // reaches 1081, so it moves up by exactly one.
  const Case cases[] = {
      {"wholly inside: kept", {200, 100, 1280, 860}, one_screen, {200, 100, 1280, 860}},
      {"filling the area exactly: kept", {0, 0, 1920, 1080}, one_screen, {0, 0, 1920, 1080}},
      {"past the bottom-right corner", {1860, 1040, 960, 640}, one_screen, {960, 440, 960, 640}},
      {"title bar above the top and left edge", {-20, -20, 1280, 860}, one_screen, {0, 0, 1280, 860}},
      {"past the right edge only: moved across only", {1000, 50, 1280, 860}, one_screen,
       {640, 50, 1280, 860}},
      {"one pixel past the bottom", {0, 221, 1280, 860}, one_screen, {0, 220, 1280, 860}},
      {"the area's size with a corner inside it: to the area's corner", {100, 100, 1920, 1080},
       one_screen, {0, 0, 1920, 1080}},
      {"larger than the area: cut to it first", {100, 100, 2560, 1440}, one_screen,
       {0, 0, 1920, 1080}},
      {"far off every screen: into the nearest corner", {-90000, 90000, 960, 640}, one_screen,
       {0, 440, 960, 640}},
      {"minimum larger than the area: its corner kept inside", {300, 300, 1280, 860},
       {{0, 0, 640, 400}}, {0, 0, 760, 480}},
      {"wholly on the second monitor: kept", {2000, 100, 960, 640}, two_screens,
       {2000, 100, 960, 640}},
      {"under the second monitor's panel: moved down", {2000, 0, 960, 640}, two_screens,
       {2000, 32, 960, 640}},
      {"across the seam, mostly on the first: kept", {1400, 100, 960, 640}, two_screens,
       {1400, 100, 960, 640}},
      {"across the seam, mostly on the second: kept", {1700, 100, 960, 640}, two_screens,
       {1700, 100, 960, 640}},
      {"across the seam, wider than either monitor: kept at its size", {1000, 100, 2000, 800},
       two_screens, {1000, 100, 2000, 800}},
      {"across the seam, its lower part under no monitor: moved the least", {1400, 420, 960, 640},
       two_screens, {960, 420, 960, 640}},
      {"across the seam, its top under the second monitor's panel: moved the least",
       {1700, 10, 960, 640}, two_screens, {1920, 32, 960, 640}},
      {"across a gap between two monitors: moved the least", {1500, 100, 960, 640},
       {{0, 0, 1920, 1080}, {2000, 0, 1280, 1024}}, {2000, 100, 960, 640}},
      {"over the corner where four monitors meet: kept", {1500, 800, 960, 640}, four_screens,
       {1500, 800, 960, 640}},
      {"over the corner of three monitors where a fourth is missing: moved the least",
       {1500, 800, 960, 640}, {four_screens.begin(), four_screens.end() - 1},
       {1920, 440, 960, 640}},
      {"a smaller mirror listed first: kept whole on the larger", {0, 0, 1280, 860},
       {{0, 0, 960, 640}, {0, 0, 1920, 1080}}, {0, 0, 1280, 860}},
      {"an equal move either way: the first area", {1440, -20, 960, 640},
       {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}, {960, 0, 960, 640}},
      {"too large for the second: cut when that is the nearer area", {3000, 100, 1600, 900},
       two_screens, {1920, 100, 1280, 900}},
      {"no work area: as asked", {-500, -500, 1280, 860}, {}, {-500, -500, 1280, 860}},
  };
  // The second of two_screens spans y 32 to 1024, so a box reaching 1060 is not covered. Into the
  // first area it moves 440 across; into the second, 520 across and 36 up, so the first wins. With
  // the fourth of four_screens missing, the top-right needs 420 and 360 against 540 and 360 for
  // the top-left. A box cut to fit the nearer area keeps that cut: 1600 becomes 1280 at x 1920.
  // Equal moves go to the area listed first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(place_in_work_areas(c.wanted, MINIMUM, c.work_areas), c.placed);
  }
}

}  // namespace
}  // namespace ardevo::gtk
