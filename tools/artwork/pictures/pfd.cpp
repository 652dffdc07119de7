// The primary flight display's pictures: the background with the glide-slope
// and vertical speed scales, the attitude sphere and its window with the roll
// scale and aircraft symbol, the compass rose and the four pointers that turn
// with it, the speed and altitude tapes, the two altitude drums, and the
// small glide-slope diamond, roll pointer and vertical speed needle.
//
// Positions below are pixel numbers as the gauge describes them: a shape "at
// x 89 to 91" covers those three pixel columns, and a centre given as 89.5
// lies between two pixel rows. The continuous canvas coordinate of pixel n's
// centre is n + 0.5.
//
// Masks: (1,1,1) is the window through which the moving picture shows, pure
// black shows nothing, anything else is drawn over the moving picture. In the
// moving pictures pure black is transparent.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "../catalog.h"

namespace artwork {

namespace {

constexpr Rgb kSky{47, 172, 200};
constexpr Rgb kGround{114, 84, 30};
constexpr Rgb kRoseGrey{16, 16, 16};
constexpr Rgb kTapeGrey{56, 56, 60};
constexpr Rgb kStrip{6, 6, 6}; // opaque near-black of the altitude tape, not a key
constexpr Rgb kMagenta{255, 0, 255};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kYellow{255, 255, 0};

constexpr double kPi = 3.14159265358979323846;

// The centre of pixel (x, y) in canvas coordinates.
constexpr Point pixel(double x, double y) { return {x + 0.5, y + 0.5}; }

// A point at a distance from a centre, at an angle in degrees clockwise from straight up.
Point polar(Point centre, double angle_deg, double radius) {
  const double a = angle_deg * kPi / 180.0;
  return {centre.x + radius * std::sin(a), centre.y - radius * std::cos(a)};
}

// A triangle outline: the triangle in colour, then its inside shrunk towards
// the incentre by thickness, in inner (black on a transparent ground, the
// window colour inside a window).
void hollow_triangle(Canvas& c, Point a, Point b, Point d, double thickness, Rgb colour, Rgb inner) {
  c.polygon({a, b, d}, colour);
  const double la = std::hypot(b.x - d.x, b.y - d.y), lb = std::hypot(a.x - d.x, a.y - d.y),
               ld = std::hypot(a.x - b.x, a.y - b.y);
  const double p = la + lb + ld;
  const Point in{(la * a.x + lb * b.x + ld * d.x) / p, (la * a.y + lb * b.y + ld * d.y) / p};
  const double area = std::abs((b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y)) / 2.0;
  const double r = 2.0 * area / p;
  const double k = (r - thickness) / r;
  auto shrink = [&](Point q) { return Point{in.x + (q.x - in.x) * k, in.y + (q.y - in.y) * k}; };
  c.polygon({shrink(a), shrink(b), shrink(d)}, inner);
}

// A small filled triangle on a ray from centre, its tip at radius tip pointing
// inwards and its base at radius base.
void inward_triangle(Canvas& c, Point centre, double angle_deg, double tip, double base, double half_width, Rgb colour) {
  const Point t = polar(centre, angle_deg, tip);
  const Point m = polar(centre, angle_deg, base);
  const double a = angle_deg * kPi / 180.0;
  const double px = std::cos(a), py = std::sin(a); // across the ray
  c.polygon({t, {m.x + px * half_width, m.y + py * half_width}, {m.x - px * half_width, m.y - py * half_width}}, colour);
}

// A straight-ended tick on a ray from centre, radius r0 to r1: on a
// transparent ground its edges are hard, and a square end reads cleaner
// there than a round one.
void ray_bar(Canvas& c, Point centre, double angle_deg, double r0, double r1, double width, Rgb colour) {
  const Point a = polar(centre, angle_deg, r0), b = polar(centre, angle_deg, r1);
  const double t = angle_deg * kPi / 180.0;
  const double px = std::cos(t) * width / 2.0, py = std::sin(t) * width / 2.0; // across the ray
  c.polygon({{a.x + px, a.y + py}, {b.x + px, b.y + py}, {b.x - px, b.y - py}, {a.x - px, a.y - py}}, colour);
}

// --- 256: the background ---------------------------------------------------------

// The vertical speed scale: ticks round the needle's pivot from straight up
// over the left to straight down, angles clockwise from straight up.
constexpr Point kVsCentre = pixel(311, 331);
constexpr double kVsLong[] = {0, -14, -29, -52, -90, -130, -153, -166, -180};

void background(Canvas& c) {
  // Glide-slope scale: hollow outer marks, small filled inner marks, about y 137.5.
  c.frame(250, 49, 262, 54, 1, kWhite);
  c.frame(250, 222, 262, 227, 1, kWhite);
  c.rect(255, 93, 262, 97, kWhite);
  c.rect(255, 178, 262, 182, kWhite);
  // A faint edge beside the attitude window, above the drums.
  c.rect(243, 49, 244, 108, kRoseGrey);

  for (std::size_t i = 0; i < std::size(kVsLong); ++i) {
    ray_bar(c, kVsCentre, kVsLong[i], 43.5, 49.5, 2.6, kWhite);
    if (i + 1 < std::size(kVsLong)) ray_bar(c, kVsCentre, (kVsLong[i] + kVsLong[i + 1]) / 2.0, 43.5, 46.5, 1.8, kWhite);
  }
  // Thousands of feet per minute, outside the long ticks nearest the ends.
  const struct {
    double angle;
    const char* label;
  } labels[] = {{0, "4"}, {-14, "2"}, {-29, "1"}, {-153, "1"}, {-166, "2"}, {-180, "4"}};
  for (const auto& l : labels) c.text(l.label, polar(kVsCentre, l.angle, 56), 8, kWhite);
}

// --- 4608, 4609: the compass rose and its window -----------------------------------

constexpr Point kRoseCentre{90, 90};

void compass_rose(Canvas& c) {
  c.disc(kRoseCentre, 90, kRoseGrey);
  for (int deg = 0; deg < 360; deg += 5) {
    const bool ten = deg % 10 == 0;
    c.tick(kRoseCentre, deg, ten ? 79.5 : 84, 89, ten ? 1.8 : 1.3, kWhite);
  }
  const char* labels[] = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
  for (int i = 0; i < 12; ++i) {
    const double deg = i * 30.0;
    const bool cardinal = i % 3 == 0;
    c.text_rotated(labels[i], polar(kRoseCentre, deg, 69), cardinal ? 11 : 10, deg, kWhite);
  }
  c.disc(kRoseCentre, 2.0, kWhite);
}

void compass_rose_mask(Canvas& c) {
  c.disc(pixel(153.5, 345), 92, kWindow);
  // Lubber mark above the window, pointing down at the heading.
  hollow_triangle(c, {147, 237}, {161, 237}, {154, 251}, 1.6, kWhite, kTransparent);
  // Marks 45 degrees either side of it.
  const Point centre = pixel(153.5, 345);
  inward_triangle(c, centre, -45, 98, 105, 3.5, kWhite);
  inward_triangle(c, centre, 45, 100, 107, 3.5, kWhite);
}

// --- 5120: the roll pointer --------------------------------------------------------

void roll_pointer(Canvas& c) {
  c.rect(0, 9, 1, 11, kWhite); // at the pivot, under the aircraft symbol
  hollow_triangle(c, {60, 5}, {60, 16}, {73, 10.5}, 2.0, kWhite, kTransparent);
}

// --- 5632, 5633: the altitude tape and its window ---------------------------------

void altitude_tape(Canvas& c) {
  c.fill(kStrip);
  const char* labels[] = {"000", "900", "800", "700", "600", "500", "400", "300", "200", "100", "000"};
  for (int i = 0; i < 11; ++i) {
    const double row = 13.5 + 41.0 * i; // between two pixel rows
    c.rect(0, static_cast<int>(row - 0.5), 4, static_cast<int>(row + 0.5), kWhite);
    c.text(labels[i], {19.5, row + 0.5}, 9, kWhite);
  }
}

void altitude_tape_mask(Canvas& c) {
  c.fill(kWindow);
  c.rect(0, 77, 33, 79, kWhite); // the readout box, continued by the drums' box
  c.rect(0, 100, 33, 102, kWhite);
}

// --- The compass pointers: 5888, 6144, 10240, 13312 and their window --------------

// The pointers' window: a round top about the compass, straight sides to the
// lower edge. Shared by the course arrow, deviation bar, heading bug and
// bearing pointer.
void pointer_window(Canvas& c) {
  c.disc(pixel(154, 328), 93, kWindow);
  c.rect(61, 329, 247, 396, kWindow);
}

void course_arrow(Canvas& c) {
  c.polygon({{90.5, 30}, {96, 44}, {85, 44}}, kWhite); // head
  c.rect(89, 44, 91, 66, kWhite);                      // shaft
  for (double dx : {-38.0, -18.0, 18.0, 38.0}) c.disc({90 + dx, 90}, 2.6, kWhite);
  c.disc({90, 90}, 1.5, kWhite);
  c.rect(89, 113, 91, 145, kWhite); // tail
}

void deviation_bar(Canvas& c) { c.rect(89, 68, 91, 111, kWhite); }

void heading_bug(Canvas& c) {
  c.rect(82, 0, 86, 6, kRed);
  c.rect(87, 3, 91, 6, kRed); // the notch sits on the selected heading
  c.rect(92, 0, 96, 6, kRed);
}

void heading_bug_mask(Canvas& c) {
  pointer_window(c);
  // A small aircraft seen from above at the compass centre.
  c.rect(151, 333, 153, 359, kWhite);                                          // fuselage
  c.polygon({{152.5, 339}, {165, 346}, {165, 348}, {141, 348}, {141, 346}}, kWhite); // wings
  c.rect(147, 356, 158, 357, kWhite);                                          // tailplane
}

void bearing_pointer(Canvas& c) {
  c.polygon({{90.5, 34}, {96, 47}, {85, 47}}, kYellow);
  c.rect(89, 47, 91, 143, kYellow);
}

// --- 8192, 8193, 8704, 8705: the altitude drums -----------------------------------

// Digits 22 pixels apart, each 19 rows high, from the bottom half of a 1 at
// the top down to the top half of a 9: a drum value d shows d mid-window.
void drum(Canvas& c) {
  const char* digits[] = {"1", "0", "9", "8", "7", "6", "5", "4", "3", "2", "1", "0", "9"};
  for (int i = 0; i < 13; ++i) {
    const double top = -9.0 + 22.0 * i;
    // Squeezed: the digits are taller than the drum is wide.
    c.text_rotated(digits[i], {6.0, top + 9.5}, 19, 0.0, kWhite, true, 0.78);
  }
}

void ten_thousands_mask(Canvas& c) {
  c.rect(0, 2, 11, 41, kWindow);
  c.rect(0, 2, 11, 4, kWhite);
  c.rect(0, 39, 11, 41, kWhite);
}

// The thousands box narrows at its right end onto the altitude tape's box.
void thousands_mask(Canvas& c) {
  c.polygon({{0, 2}, {6, 2}, {12, 11}, {12, 33}, {6, 42}, {0, 42}}, kWindow);
  c.rect(0, 2, 5, 4, kWhite);
  c.line({5.5, 3.3}, {11.6, 10.4}, 2.6, kWhite);
  c.rect(0, 39, 5, 41, kWhite);
  c.line({5.5, 40.7}, {11.6, 33.6}, 2.6, kWhite);
}

// --- 9216, 9728: the glide-slope diamond and the vertical speed needle -----------

void glide_slope_diamond(Canvas& c) {
  c.polygon({{7, 0}, {14, 12}, {7, 24}, {0, 12}}, kMagenta);
  c.polygon({{7, 3.5}, {11.9, 12}, {7, 20.5}, {2.1, 12}}, kTransparent);
}

void vertical_speed_needle(Canvas& c) {
  // On the pivot's row 6; the bitmap ends one row below it, so the head is slim.
  c.rect(18, 6, 29, 6, kGreen);
  c.polygon({{29, 4.6}, {38, 6.5}, {29, 8.4}}, kGreen);
}

// --- 12288, 12289: the attitude sphere and its window ----------------------------

constexpr double kPixelsPerDegree = 2.55;

void attitude_sphere(Canvas& c) {
  c.rect(0, 0, 299, 149, kSky);
  c.rect(0, 150, 299, 150, kWhite);
  c.rect(0, 151, 299, 299, kGround);
  for (int step = 1; step <= 6; ++step) {
    const double deg = 2.5 * step;
    const int width = step % 2 == 1 ? 5 : step == 4 ? 18 : 12;
    for (int side : {-1, 1}) {
      const double centre = 150.5 + side * kPixelsPerDegree * deg;
      const int top = static_cast<int>(std::lround(centre - 1.0));
      const int left = 150 - width / 2;
      c.rect(left, top, left + width - 1, top + 1, kWhite);
      if (step == 4) c.text("10", {static_cast<double>(left + width + 3), centre}, 7, kWhite, Align::left);
    }
  }
}

constexpr Point kSphereCentre = pixel(153, 137);

void attitude_sphere_mask(Canvas& c) {
  c.rect(63, 47, 243, 227, kWindow);
  // Roll scale: the zero index, 10 and 20 short, 30 and 60 long, 45 marked.
  hollow_triangle(c, polar(kSphereCentre, 0, 80), {kSphereCentre.x - 6.5, 47.5}, {kSphereCentre.x + 6.5, 47.5}, 1.6, kWhite,
                  kWindow);
  for (int side : {-1, 1}) {
    for (double a : {10.0, 20.0}) c.tick(kSphereCentre, side * a, 80, 86, 2.0, kWhite);
    for (double a : {30.0, 60.0}) c.tick(kSphereCentre, side * a, 80, 91, 2.0, kWhite);
    inward_triangle(c, kSphereCentre, side * 45.0, 80, 87, 3.5, kWhite);
  }
  c.rect(63, 136, 76, 138, kWhite);
  c.rect(230, 136, 243, 138, kWhite);
  // The aircraft symbol: two wings meeting at the sphere centre.
  const Point apex = kSphereCentre;
  c.polygon({apex, {107, 160}, {121, 160}, {apex.x, 146.5}}, kWhite);
  c.polygon({apex, {201, 160}, {187, 160}, {apex.x, 146.5}}, kWhite);
}

// --- 12800, 12801: the speed tape and its window ----------------------------------

constexpr double kPixelsPerKnot = 2.458;

void speed_tape(Canvas& c) {
  c.fill(kTapeGrey);
  for (int knots = 0; knots <= 360; knots += 10) {
    const double y = 924.0 - kPixelsPerKnot * knots; // 00 centred on row 923.5
    const int top = static_cast<int>(std::lround(y - 1.0));
    c.rect(28, top, 30, top + 1, kWhite);
    if (knots % 20 == 0) c.text(knots == 0 ? "00" : std::to_string(knots), {25, y}, 8, kWhite, Align::right);
  }
  // Barber pole above about 311 knots.
  c.rect(33, 0, 37, 158, kWhite);
  for (int top = 0; top <= 158; top += 11) c.rect(33, top, 37, std::min(top + 5, 158), kRed);
}

void speed_tape_mask(Canvas& c) {
  c.fill(kWindow);
  c.rect(31, 0, 31, 180, kWhite);
  c.polygon({{31, 92.5}, {38, 87}, {38, 98}}, kWhite); // the speed index
  c.rect(38, 91, 43, 93, kWhite);
}

} // namespace

PictureSet pfd_pictures() {
  return {
      .name = "pfd",
      .pictures =
          {
              {256, 331, 396, background, "background: glide-slope scale, vertical speed scale, black elsewhere"},
              {4608, 180, 180, compass_rose, "compass rose: grey disc, ticks every 5 degrees, labels every 30"},
              {4609, 256, 396, compass_rose_mask, "compass rose window, lubber mark and 45-degree marks"},
              {5120, 74, 16, roll_pointer, "roll pointer: hollow triangle at the far end"},
              {5632, 34, 435, altitude_tape, "altitude tape: hundreds of feet, 41 pixels per 100"},
              {5633, 34, 180, altitude_tape_mask, "altitude tape window with the readout box"},
              {5888, 180, 180, course_arrow, "course arrow with deviation dots and tail"},
              {5889, 248, 397, pointer_window, "compass pointer window"},
              {6144, 180, 180, deviation_bar, "course deviation bar"},
              {6145, 248, 397, pointer_window, "compass pointer window"},
              {8192, 12, 265, drum, "ten-thousands drum: digits 22 pixels apart"},
              {8193, 12, 43, ten_thousands_mask, "ten-thousands drum window, square box"},
              {8704, 12, 265, drum, "thousands drum: digits 22 pixels apart"},
              {8705, 12, 43, thousands_mask, "thousands drum window, box pointing at the tape"},
              {9216, 14, 24, glide_slope_diamond, "glide-slope diamond, magenta"},
              {9728, 38, 8, vertical_speed_needle, "vertical speed needle, green"},
              {10240, 180, 180, heading_bug, "heading bug, red, at the top"},
              {10241, 248, 397, heading_bug_mask, "compass pointer window with the aircraft symbol"},
              {12288, 300, 300, attitude_sphere, "attitude sphere: sky, horizon, ground, pitch ladder"},
              {12289, 252, 237, attitude_sphere_mask, "attitude window, roll scale and aircraft symbol"},
              {12800, 39, 1012, speed_tape, "speed tape: knots, 2.458 pixels per knot, barber pole"},
              {12801, 44, 181, speed_tape_mask, "speed tape window with the speed index"},
              {13312, 180, 180, bearing_pointer, "bearing pointer, yellow"},
              {13313, 248, 397, pointer_window, "compass pointer window"},
          },
  };
}

KESTRIN_PICTURE_SET(pfd_pictures);

} // namespace artwork
