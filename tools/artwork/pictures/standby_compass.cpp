// The standby magnetic compass, 180 x 180: a transparent background, the
// compass card, and the card's mask with the fixed aircraft outline.
//
// The card is drawn unturned, N at the top; the legends run clockwise every
// 30 degrees, each written with its top towards the rim, so whichever legend
// the host turns to the top reads normally. The card and the mask's window
// are discs of the same diameter about the same centre, (90, 90), so the card
// covers the window at every heading.
#include <cmath>
#include <string>
#include <vector>

#include "../catalog.h"

namespace artwork {

namespace {

constexpr Point kCentre{90.0, 90.0};
constexpr Rgb kCard{16, 16, 16};
constexpr Rgb kInk{255, 255, 255};
constexpr Rgb kSymbol{237, 129, 91};

void background(Canvas&) {} // all transparent: it only gives the gauge its size

void card(Canvas& c) {
  c.disc(kCentre, 90.0, kCard);
  for (int degrees = 0; degrees < 360; degrees += 5) {
    const bool long_mark = degrees % 10 == 0;
    c.tick(kCentre, degrees, long_mark ? 76.0 : 82.0, 89.6, long_mark ? 1.6 : 1.2, kInk);
  }
  const char* const legends[] = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
  for (int i = 0; i < 12; ++i) {
    const double degrees = i * 30.0;
    const double a = degrees * M_PI / 180.0;
    const bool cardinal = i % 3 == 0;
    c.text_rotated(legends[i], {kCentre.x + 68.5 * std::sin(a), kCentre.y - 68.5 * std::cos(a)}, cardinal ? 11.0 : 9.0,
                  degrees, kInk, true);
  }
  c.rect(89, 89, 90, 90, kInk);
}

// The aircraft, nose up, as a closed outline about the axis x = 91: its right
// half from the nose to the tail, which the left half mirrors. The outline's
// own width lies half outside, half inside these points.
constexpr double kAxis = 91.0;
// clang-format off
const std::vector<Point> kRightHalf = {
  {92.0, 64.2}, {93.2, 65.6},                // nose, rows 63 and 64
  {93.4, 80.5},                              // fuselage to the wing root
  {117.0, 94.8}, {117.0, 99.6},              // swept wing, tip at x 117, down to row 100
  {93.4, 92.8}, {93.4, 108.6},               // trailing edge back to the fuselage, on to the tailplane
  {98.8, 113.6}, {98.8, 117.0},              // tailplane, tip at x 99, down to row 117
  {92.6, 112.6}, {92.0, 112.5},              // tail cone, row 113
};
// clang-format on

std::vector<Point> aircraft_outline() {
  std::vector<Point> outline = kRightHalf;
  for (auto it = kRightHalf.rbegin(); it != kRightHalf.rend(); ++it) outline.push_back({2.0 * kAxis - it->x, it->y});
  return outline;
}

void card_mask(Canvas& c) {
  c.disc(kCentre, 90.0, kWindow);
  const std::vector<Point> outline = aircraft_outline();
  // Nothing of the card shows inside the aircraft; its outline is drawn over the card.
  c.polygon(outline, kTransparent);
  c.polyline(outline, 2.2, kSymbol, true);
}

} // namespace

PictureSet standby_compass_pictures() {
  return {
      .name = "standby_compass",
      .pictures =
          {
              {256, 180, 180, background, "all black: only the card shows"},
              {4352, 180, 180, card, "compass card, N at the top, legends every 30 degrees with their tops to the rim"},
              {4353, 180, 180, card_mask, "the card's mask: a window of the card's size, the orange aircraft outline"},
          },
  };
}

KESTRIN_PICTURE_SET(standby_compass_pictures);

} // namespace artwork
