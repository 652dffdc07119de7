// The standby attitude indicator, 170 x 170: the near-black instrument with
// the slip tube at its foot; the roll pointer; the slip ball; the attitude
// sphere; and the sphere's mask with the roll scale and the orange aircraft
// symbol.
//
// The sphere turns about the middle of its texture, which the host places on
// the mask's point (85, 85); its pitch ladder is spaced for 1.26 pixels per
// degree. The roll pointer and the roll scale share the centre (85, 85), the
// pointer's pivot on the gauge.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "../catalog.h"

namespace artwork {

namespace {

constexpr Rgb kBezel{0, 2, 1};
constexpr Rgb kUnderSphere{42, 43, 42};
constexpr Rgb kTube{236, 238, 240};
constexpr Rgb kTubeShade{176, 178, 182};
constexpr Rgb kTubeLine{40, 40, 44};
constexpr Rgb kScale{255, 255, 255};
constexpr Rgb kSymbol{231, 99, 63};

// The middle of pixel (85, 85): the pointer's pivot and the roll scale's centre.
constexpr Point kCentre{85.5, 85.5};

// Rounded rectangle test on continuous coordinates; the corners are quarter circles of radius r.
bool in_rounded_box(double x, double y, double x0, double y0, double x1, double y1, double r) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The glass tube of the slip indicator, rows 132 to 138 from x 52 to 120, with its two reference lines.
void slip_tube(Canvas& c) {
  c.shape(52, 132, 120, 138, [](double x, double y) { return in_rounded_box(x, y, 52.0, 132.0, 121.0, 139.0, 3.5); }, kTube);
  c.shape(52, 132, 120, 132, [](double x, double y) { return in_rounded_box(x, y, 52.0, 132.0, 121.0, 139.0, 3.5); },
          kTubeShade);
  c.shape(52, 138, 120, 138, [](double x, double y) { return in_rounded_box(x, y, 52.0, 132.0, 121.0, 139.0, 3.5); },
          kTubeShade);
  c.rect(79, 132, 79, 138, kTubeLine);
  c.rect(91, 132, 91, 138, kTubeLine);
}

void background(Canvas& c) {
  c.shape(33, 39, 138, 144, [](double x, double y) { return in_rounded_box(x, y, 33.0, 39.0, 139.0, 145.0, 22.0); }, kBezel);
  c.disc(kCentre, 39.5, kUnderSphere);
  slip_tube(c);
}

// The roll pointer, pointing right from its pivot (4, 5): a white triangle at
// the far end, tip at (41, 3), and a dot beside the pivot.
void roll_pointer(Canvas& c) {
  c.polygon({{35.0, 0.5}, {42.4, 3.5}, {35.0, 6.5}}, kScale);
  c.set(3, 3, kScale);
}

// The slip ball fills its 9 x 7 picture.
void slip_ball(Canvas& c) {
  c.shape(0, 0, 8, 6, [](double x, double y) { return (x - 4.5) * (x - 4.5) / 20.25 + (y - 3.5) * (y - 3.5) / 12.25 <= 1.0; },
          Rgb{32, 32, 32});
  c.disc({3.4, 2.4}, 1.2, Rgb{84, 84, 86});
}

// The sphere: sky above the horizon row 85, ground below, and the pitch ladder.
constexpr Rgb kSky{47, 172, 200};
constexpr Rgb kGround{114, 84, 30};
constexpr Rgb kHorizon{235, 235, 235};
constexpr Rgb kSkyMark{14, 40, 56};
constexpr Rgb kGroundMark{255, 255, 255};

struct Rung {
  int degrees;
  int row; // one pixel row
};
// clang-format off
constexpr Rung kRungs[] = {
  { 5,  79}, {10,  73}, {15,  66}, {20,  60}, {25,  53},  // above the horizon
  {-5,  91}, {-10, 97}, {-15, 103}, {-20, 109}, {-25, 115}, // below
};
// clang-format on

void sphere(Canvas& c) {
  c.rect(0, 0, 169, 84, kSky);
  c.rect(0, 85, 169, 85, kHorizon);
  c.rect(0, 86, 169, 169, kGround);
  for (const Rung& rung : kRungs) {
    const Rgb ink = rung.degrees > 0 ? kSkyMark : kGroundMark;
    const int magnitude = std::abs(rung.degrees);
    if (magnitude % 10 == 0) {
      c.rect(62, rung.row, 109, rung.row, ink);
      const std::string numeral = std::to_string(magnitude);
      c.text(numeral, {59.5, rung.row + 0.5}, 5.0, ink, Align::right, true);
      c.text(numeral, {112.5, rung.row + 0.5}, 5.0, ink, Align::left, true);
    } else {
      c.rect(79, rung.row, 90, rung.row, ink);
    }
  }
}

// The mask: the sphere window, the ring around it with the roll scale, and the aircraft symbol.
void sphere_mask(Canvas& c) {
  // The ring: a circle of radius 53 about (85, 85), cut flat at rows 38 and 131, above the slip tube.
  c.shape(32, 38, 137, 131, [](double x, double y) { return (x - 85.0) * (x - 85.0) + (y - 85.0) * (y - 85.0) <= 53.0 * 53.0; },
          kBezel);
  c.disc({84.5, 85.5}, 39.5, kWindow);
  // The roll scale: marks at 10, 20, 30, 60 and 90 degrees on both sides, a
  // triangle at the top. The roll pointer's table sets the scale: the 60-degree
  // marks lie in the directions of its rows for +60 and -60, and the other
  // marks in proportion.
  for (const Point row : {Point{51.0, 67.0}, Point{122.0, 66.0}}) {
    const double sixty = std::atan2(row.x - 85.0, 85.0 - row.y) * 180.0 / M_PI;
    for (double bank : {10.0, 20.0}) c.tick(kCentre, sixty * bank / 60.0, 42.0, 45.5, 1.3, kScale);
    for (double bank : {30.0, 60.0, 90.0}) c.tick(kCentre, sixty * bank / 60.0, 42.0, 49.0, 1.6, kScale);
  }
  c.polygon({{kCentre.x, 42.6}, {kCentre.x + 3.5, 38.6}, {kCentre.x - 3.5, 38.6}}, kScale);
  // Two L-shaped wing bars, each with its short leg down at the inner end.
  c.rect(53, 87, 70, 90, kSymbol);
  c.rect(67, 87, 70, 97, kSymbol);
  c.rect(98, 87, 115, 90, kSymbol);
  c.rect(98, 87, 101, 97, kSymbol);
}

} // namespace

PictureSet standby_attitude_pictures() {
  return {
      .name = "standby_attitude",
      .pictures =
          {
              {256, 170, 170, background, "near-black bezel, grey disc under the sphere window, slip tube with reference lines"},
              {5120, 42, 6, roll_pointer, "roll pointer: white triangle at the far end, tip at (41, 3)"},
              {5376, 9, 7, slip_ball, "slip ball, dark grey"},
              {5632, 170, 170, sphere, "attitude sphere: sky, horizon row 85, ground, pitch ladder 5 to 25 degrees"},
              {5633, 170, 170, sphere_mask, "sphere mask: window, ring with the roll scale, orange aircraft symbol"},
          },
  };
}

KESTRIN_PICTURE_SET(standby_attitude_pictures);

} // namespace artwork
