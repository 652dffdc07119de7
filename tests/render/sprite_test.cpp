// Sprites: the texture's centre on position + ofs, shifted by value times
// scale in texture pixels, magnified by 1 / texture scale (texels per gauge
// pixel), turned about that mask point by value
// times scale_angle degrees (positive counter-clockwise on the screen), seen
// through the mask's window with the overlay on top.
#include <numbers>

#include "drawing_fixture.h"

namespace kestrin::render::testing {
namespace {

// A 21 x 21 white texture with a red mark near its top middle (rows 2 to 4),
// whose centre lies 7 pixels above the texture's centre.
void add_marked_texture(SyntheticGauge& gauge, int id) {
  std::vector<RgbPixel> pixels(21 * 21, kWhite);
  for (int y = 2; y < 5; ++y)
    for (int x = 9; x < 12; ++x) pixels[static_cast<std::size_t>(y) * 21 + x] = kRed;
  gauge.add_bitmap(id, dib_of(21, 21, pixels));
}

void add_full_window(SyntheticGauge& gauge, int id, int size) {
  gauge.add_bitmap(id, std::vector<std::string>(static_cast<std::size_t>(size), std::string(static_cast<std::size_t>(size), 'w')));
}

struct Turned {
  double x, y;
};
// Where the mark's centre goes for a turn of degrees, counter-clockwise on the screen, about (cx, cy).
Turned mark_after(double degrees, double cx, double cy, double distance = 7) {
  const double r = degrees * std::numbers::pi / 180;
  return {cx - distance * std::sin(r), cy - distance * std::cos(r)};
}

TEST(Sprite, TurnsByTheAngleTimesScaleAngleCounterClockwise) {
  struct Case {
    double scale_angle, angle, turn;
  };
  const Case cases[] = {
      {-1.0, 30.0, -30.0}, // the primary flight display's pointers: -30 degrees, clockwise on the screen
      {1.0, 30.0, 30.0},
      {1.0, 90.0, 90.0}, // the texture's top at the window's left
      {-1.0, -90.0, 90.0},
      {1.0, 180.0, 180.0},
      {1.0, 0.0, 0.0},
      {1.0, 390.0, 30.0}, // turns without limit
  };
  for (const Case& c : cases) {
    SyntheticGauge gauge(30, 30);
    gauge.add_sprite(300, {0, 0}, {15, 15}, 0, 0, c.scale_angle);
    add_marked_texture(gauge, 300);
    add_full_window(gauge, 301, 30);
    gauge.set_values(1, 0, 0, c.angle);
    Drawing d;
    const Centroid mark = centroid(d.draw(gauge), redness);
    const Turned want = mark_after(c.turn, 15, 15);
    EXPECT_NEAR(mark.x, want.x, 0.3) << "scale_angle " << c.scale_angle << ", angle " << c.angle;
    EXPECT_NEAR(mark.y, want.y, 0.3) << "scale_angle " << c.scale_angle << ", angle " << c.angle;
  }
}

TEST(Sprite, PlusNinetyPutsTheTexturesTopAtTheWindowsLeft) {
  SyntheticGauge gauge(30, 30);
  gauge.add_sprite(300, {0, 0}, {15, 15}, 0, 0, 1.0);
  add_marked_texture(gauge, 300);
  add_full_window(gauge, 301, 30);
  gauge.set_values(1, 0, 0, 90);
  Drawing d;
  const Image image = d.draw(gauge);
  // The mark (three by three, centred 7 left of the centre) now covers columns 7 and 8 of rows 14 to 16.
  EXPECT_EQ(image.at(8, 15), opaque(kRed));
  EXPECT_EQ(image.at(15, 8), opaque(kWhite)) << "no longer at the top";
}

TEST(Sprite, TheTexturesCentreSitsOnPositionPlusOfsAndShiftsByValueTimesScaleInTexturePixels) {
  struct Case {
    PIXPOINT position, ofs;
    double x_value, y_value, angle;
    float texture_scale; // texels per gauge pixel
    double mark_x, mark_y; // where the mark's centre lands
  };
  const Case cases[] = {
      {{0, 0}, {15, 15}, 0, 0, 0, 1.0f, 15, 8},
      {{3, 2}, {10, 10}, 0, 0, 0, 1.0f, 13, 5},       // ofs is a point of the mask, placed at position
      {{0, 0}, {15, 15}, 10, -4, 0, 1.0f, 20, 10},    // 10 x 0.5 right, -4 x -0.5 down
      {{0, 0}, {15, 15}, 0, 0, 0, 2.0f, 15, 11.5},    // two texels a pixel: half size, the mark 3.5 above the centre
      {{0, 0}, {20, 20}, 0, 0, 0, 0.5f, 20, 6},       // half a texel a pixel: twice the size, the mark 14 above
      {{0, 0}, {20, 20}, 4, 0, 0, 0.5f, 24, 6},       // a shift of 2 texels is 4 pixels at twice the size
      {{0, 0}, {15, 15}, 0, -8, 90, 1.0f, 12, 15},    // the shift (4 down) turns with the texture about the mask point
      {{0, 0}, {20, 20}, 0, -8, 90, 0.5f, 14, 20},    // ... and grows with it: 8 pixels, then the mark 14 from the centre
  };
  for (const Case& c : cases) {
    SyntheticGauge gauge(40, 40);
    gauge.add_sprite(300, c.position, c.ofs, 0.5, -0.5, 1.0, c.texture_scale, c.texture_scale);
    add_marked_texture(gauge, 300);
    add_full_window(gauge, 301, 40);
    gauge.set_values(1, c.x_value, c.y_value, c.angle);
    Drawing d;
    const Centroid mark = centroid(d.draw(gauge), redness);
    EXPECT_NEAR(mark.x, c.mark_x, 0.3) << "case at " << c.mark_x << "," << c.mark_y;
    EXPECT_NEAR(mark.y, c.mark_y, 0.3) << "case at " << c.mark_x << "," << c.mark_y;
  }
}

TEST(Sprite, ShowsOnlyThroughTheWindowWithTheOverlayOnTop) {
  SyntheticGauge gauge(8, 4);
  gauge.add_static_image(256, {0, 0});
  gauge.add_sprite(300, {0, 0}, {4, 2}, 0, 0, 1.0);
  gauge.add_filled_bitmap(256, 8, 4, kGreen);
  gauge.add_filled_bitmap(300, 8, 4, kRed);
  gauge.add_bitmap(301, {"wwww....",
                         "wwwwB...",
                         "wWww....",
                         "wwww...."},
                   {{'W', kWhite}, {'B', kBlue}});
  Drawing d;
  const Image image = d.draw(gauge);
  EXPECT_EQ(image.at(0, 0), opaque(kRed));
  EXPECT_EQ(image.at(1, 2), opaque(kWhite)) << "overlay over the texture";
  EXPECT_EQ(image.at(4, 1), opaque(kBlue)) << "overlay outside the window";
  EXPECT_EQ(image.at(6, 0), opaque(kGreen)) << "no texture outside the window";
}

TEST(Sprite, AWindowBeyondTheTextureShowsWhatLiesBeneath) {
  // A 4 x 4 texture in a 12 x 12 window: the window's rim is not covered.
  SyntheticGauge gauge(12, 12);
  gauge.add_static_image(256, {0, 0});
  gauge.add_sprite(300, {0, 0}, {6, 6}, 0, 0, 1.0);
  gauge.add_filled_bitmap(256, 12, 12, kGreen);
  gauge.add_filled_bitmap(300, 4, 4, kRed);
  add_full_window(gauge, 301, 12);
  for (const double angle : {0.0, 45.0}) {
    gauge.set_values(2, 0, 0, angle);
    Drawing d;
    const Image image = d.draw(gauge);
    EXPECT_EQ(image.at(6, 6), opaque(kRed)) << angle;
    EXPECT_EQ(image.at(0, 0), opaque(kGreen)) << angle;
    EXPECT_EQ(image.at(11, 11), opaque(kGreen)) << angle;
  }
}

TEST(Sprite, ValuesThatAreNoNumbersOrHugeDrawWithoutHarm) {
  SyntheticGauge gauge(30, 30);
  gauge.add_sprite(300, {0, 0}, {15, 15}, 1e300, -1e300, 1.0);
  add_marked_texture(gauge, 300);
  add_full_window(gauge, 301, 30);
  Drawing d;
  gauge.set_values(1, 1e300, 1e300, std::nan(""));
  EXPECT_EQ(centroid(d.draw(gauge), redness).mass, 0) << "shifted far beyond the window";
  gauge.set_values(1, std::nan(""), std::nan(""), std::numeric_limits<double>::infinity());
  const Centroid mark = centroid(d.draw(gauge), redness);
  EXPECT_GT(mark.mass, 0) << "a NaN shift is no shift";
}

} // namespace
} // namespace kestrin::render::testing
