// The primary flight display drawn by the workbench at the states a pilot
// checks it by, and the ways it must move measured on the drawing itself:
// the sphere shifts and turns with pitch and bank, the heading bug stands off
// the lubber mark by the selected heading, the vertical speed needle leaves
// zero the right way and stops at its end, and the glide-slope diamond and
// the annunciations come and go with their flags. The golden pictures of
// these states are the test folder tests/golden/pfd.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/golden.h"

namespace {

using kestrin::render::Image;
using kestrin::render::Pixel;
using kestrin::testing::render_module;

using State = std::vector<std::pair<std::string, double>>;

// Level flight at 250 knots and 12,000 feet on heading 090, autopilot holding it.
const State kLevelFlight = {
    {"airspeed", 250},         {"altitude", 12000},        {"heading", 90},           {"pitch", 0},
    {"bank", 0},               {"vertical_speed", 0},      {"selected_heading", 90},  {"selected_course", 90},
    {"selected_altitude", 12000}, {"altitude_hold", 1},    {"selected_airspeed", 250}, {"speed_hold", 1},
    {"baro_inches", 29.92},    {"nav_distance", 12.3},     {"autopilot_engaged", 1},  {"heading_mode", 1},
};

State level_flight_with(const State& changes) {
  State s = kLevelFlight;
  s.insert(s.end(), changes.begin(), changes.end()); // later sets win
  return s;
}

Image draw(const State& changes) { return render_module("pfd", level_flight_with(changes)); }

unsigned r(Pixel p) { return kestrin::render::red(p); }
unsigned g(Pixel p) { return kestrin::render::green(p); }
unsigned b(Pixel p) { return kestrin::render::blue(p); }

// Centroid of the pixels in a box that pass a colour test; count 0 if none.
struct Blob {
  int count = 0;
  double x = 0, y = 0;
};
Blob find(const Image& image, int x0, int y0, int x1, int y1, const std::function<bool(Pixel)>& is) {
  Blob blob;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (is(image.at(x, y))) ++blob.count, blob.x += x + 0.5, blob.y += y + 0.5;
  if (blob.count > 0) blob.x /= blob.count, blob.y /= blob.count;
  return blob;
}

bool is_ground(Pixel p) { return r(p) > 90 && r(p) < 140 && g(p) > 60 && g(p) < 110 && b(p) < 60; }
bool is_red(Pixel p) { return r(p) > 200 && g(p) < 60 && b(p) < 60; }
bool is_green(Pixel p) { return g(p) > 200 && r(p) < 80 && b(p) < 80; }
bool is_magenta(Pixel p) { return r(p) > 200 && b(p) > 200 && g(p) < 60; }
bool is_white(Pixel p) { return r(p) > 200 && g(p) > 200 && b(p) > 200; }

// The first row of ground from the top of the attitude window in a column.
int horizon_row(const Image& image, int x) {
  for (int y = 47; y <= 227; ++y)
    if (is_ground(image.at(x, y))) return y;
  return -1;
}

// Degrees clockwise from straight up, seen from a centre.
double bearing_from(double cx, double cy, const Blob& blob) {
  return std::atan2(blob.x - cx, cy - blob.y) * 180.0 / 3.14159265358979323846;
}

TEST(PfdPicture, LevelFlight) {
  const Image image = draw({});
  ASSERT_EQ(image.width(), 331);
  ASSERT_EQ(image.height(), 396);
  // Horizon level through the window's centre.
  EXPECT_NEAR(horizon_row(image, 90), 138, 2);
  EXPECT_NEAR(horizon_row(image, 216), 138, 2);
  // The bug, on heading 090 selected, under the lubber mark.
  const Blob bug = find(image, 60, 240, 246, 395, is_red);
  ASSERT_GT(bug.count, 10);
  EXPECT_NEAR(bearing_from(153, 345, bug), 0.0, 2.0);
}

TEST(PfdPicture, BankAndPitchTurnAndShiftTheSphere) {
  const Image left = draw({{"pitch", 10}, {"bank", 30}});
  const Image right = draw({{"pitch", 10}, {"bank", -30}});
  // The horizon in two columns 40 pixels either side of the sphere's centre
  // (the centre column runs down the pitch ladder). The sphere turns about
  // the window's centre, so pitch 10 puts the horizon 26.75 texels from it
  // square to the horizon, 26.75 / 0.65 pixels at the sphere's magnification:
  // that / cos 30 down the centre column.
  const double degree = 3.14159265358979323846 / 180;
  for (const Image* image : {&left, &right}) {
    const double middle = (horizon_row(*image, 113) + horizon_row(*image, 193)) / 2.0;
    EXPECT_NEAR(middle, 138 + 26.75 / 0.65 / std::cos(30 * degree), 3);
  }
  // Bank 30 tilts the horizon by 30 degrees, one way and then the other.
  const double rise = std::tan(30 * degree) * 80;
  EXPECT_NEAR(horizon_row(left, 113) - horizon_row(left, 193), -rise, 3);
  EXPECT_NEAR(horizon_row(right, 113) - horizon_row(right, 193), rise, 3);
}

TEST(PfdPicture, HeadingBugStandsTwentyDegreesRightOfTheLubberMark) {
  const Image image = draw({{"heading", 350}, {"selected_heading", 10}, {"selected_course", 10}});
  const Blob bug = find(image, 60, 240, 246, 395, is_red);
  ASSERT_GT(bug.count, 10);
  EXPECT_NEAR(bearing_from(153, 345, bug), 20.0, 2.0);
}

TEST(PfdPicture, VerticalSpeedNeedleClimbsAndIsHeldAtTheEndOfItsScale) {
  const Image climb = draw({{"vertical_speed", 2500}});
  const Image descent = draw({{"vertical_speed", -4500}});
  // The needle alone: green pixels away from the readout beside the pivot.
  const Blob up = find(climb, 255, 265, 330, 318, is_green);
  const Blob up_below = find(climb, 255, 346, 330, 395, is_green);
  ASSERT_GT(up.count, 10);
  EXPECT_EQ(up_below.count, 0);
  EXPECT_NEAR(bearing_from(311, 331, up), -13.5, 4.0) << "between the 2000 and 4000 rows";
  const Blob down = find(descent, 255, 346, 330, 395, is_green);
  ASSERT_GT(down.count, 10);
  EXPECT_EQ(find(descent, 255, 265, 330, 318, is_green).count, 0);
  // Held at the -4000 row, 5 degrees right of straight down (bearing 175).
  EXPECT_NEAR(bearing_from(311, 331, down), 175.0, 4.0);
  EXPECT_EQ(find(descent, 255, 346, 330, 395, is_green).count,
            find(draw({{"vertical_speed", -4000}}), 255, 346, 330, 395, is_green).count);
}

TEST(PfdPicture, GlideSlopeDiamondFollowsItsFlag) {
  const Image shown = draw({{"glide_slope_valid", 1}, {"vertical_deviation", 64}});
  const Image hidden = draw({{"glide_slope_valid", 0}, {"vertical_deviation", 64}});
  const Blob diamond = find(shown, 240, 47, 266, 227, is_magenta);
  ASSERT_GT(diamond.count, 10);
  EXPECT_NEAR(diamond.y, 136 + 64 * 0.677165354330709, 2.0) << "64 units below the centre of the scale";
  EXPECT_EQ(find(hidden, 240, 47, 266, 227, is_magenta).count, 0);
}

TEST(PfdPicture, AnnunciationsComeAndGoWithTheirModes) {
  const Image on = draw({{"heading_mode", 1}, {"nav_mode", 1}, {"autopilot_engaged", 1}, {"autothrottle", 1}});
  const Image off = draw({{"heading_mode", 0}, {"nav_mode", 0}, {"autopilot_engaged", 0}, {"autothrottle", 0}});
  // The label areas: HDG and NAV at x 62, AP and A/THR at x 200.
  const int boxes[][4] = {{62, 4, 110, 25}, {62, 24, 110, 45}, {200, 4, 240, 25}, {200, 24, 250, 45}};
  for (const auto& box : boxes) {
    SCOPED_TRACE(box[0] * 1000 + box[1]);
    EXPECT_GT(find(on, box[0], box[1], box[2], box[3], is_white).count, 20);
    EXPECT_EQ(find(off, box[0], box[1], box[2], box[3], is_white).count, 0);
  }
}

} // namespace
