// The chain in drawing order: root first, later elements on top, a hidden
// element skipped while the elements after it still draw. Static images,
// icons (value 0 and 1 pick the pictures, anything else nothing) and sliders
// (shifted by value times scale).
#include "drawing_fixture.h"

namespace kestrin::render::testing {
namespace {

// Root 6 x 6 red, then 4 x 4 green at (1, 1), then 2 x 2 blue at (2, 2).
struct ThreeSquares {
  SyntheticGauge gauge{6, 6};
  ThreeSquares() {
    gauge.add_static_image(256, {0, 0});
    gauge.add_static_image(300, {1, 1});
    gauge.add_static_image(301, {2, 2});
    gauge.add_filled_bitmap(256, 6, 6, kRed);
    gauge.add_filled_bitmap(300, 4, 4, kGreen);
    gauge.add_filled_bitmap(301, 2, 2, kBlue);
  }
};

TEST(Chain, LaterElementsAreDrawnOnTop) {
  ThreeSquares s;
  Drawing d;
  const Image image = d.draw(s.gauge);
  EXPECT_EQ(image.at(0, 0), opaque(kRed));
  EXPECT_EQ(image.at(1, 1), opaque(kGreen));
  EXPECT_EQ(image.at(2, 2), opaque(kBlue));
}

TEST(Chain, AHiddenElementIsSkippedAndTheRestStillDraw) {
  struct Case {
    int hidden;
    RgbPixel at_0_0, at_1_1, at_2_2;
  };
  const RgbPixel none{0, 0, 0};
  const Case cases[] = {
      {2, kRed, kRed, kBlue},     // the middle hidden: the root and the last drawn
      {1, none, kGreen, kBlue},   // the root hidden: its children still draw
      {3, kRed, kGreen, kGreen},
  };
  for (const Case& c : cases) {
    ThreeSquares s;
    s.gauge.set_hidden(c.hidden, true);
    Drawing d;
    const Image image = d.draw(s.gauge);
    auto shown = [](RgbPixel p) { return p.r == 0 && p.g == 0 && p.b == 0 ? Pixel{0} : opaque(p); };
    EXPECT_EQ(image.at(0, 0), shown(c.at_0_0)) << "hidden " << c.hidden;
    EXPECT_EQ(image.at(1, 1), shown(c.at_1_1)) << "hidden " << c.hidden;
    EXPECT_EQ(image.at(2, 2), shown(c.at_2_2)) << "hidden " << c.hidden;
  }
}

TEST(Icon, ValueZeroAndOnePickThePicturesAndAnythingElseDrawsNothing) {
  struct Case {
    double value;
    Pixel shown;
  };
  const Case cases[] = {
      {0.0, opaque(kRed)}, {1.0, opaque(kGreen)}, {0.7, opaque(kRed)}, {2.0, 0}, {-1.0, 0}, {std::nan(""), 0},
  };
  for (const Case& c : cases) {
    SyntheticGauge gauge(3, 3);
    gauge.add_icon(4352, {1, 1});
    gauge.add_filled_bitmap(4352, 1, 1, kRed);
    gauge.add_filled_bitmap(4353, 1, 1, kGreen);
    gauge.set_values(1, c.value);
    Drawing d;
    EXPECT_EQ(d.draw(gauge).at(1, 1), c.shown) << "value " << c.value;
    EXPECT_TRUE(d.reports.empty()) << "the panel reports icon values, once, in the trace";
  }
}

TEST(Icon, APictureTheModuleDoesNotCarryDrawsNothing) {
  SyntheticGauge gauge(3, 3);
  gauge.add_icon(4352, {1, 1});
  gauge.add_filled_bitmap(4352, 1, 1, kRed); // only the first of two
  gauge.set_values(1, 1.0);
  Drawing d;
  EXPECT_EQ(d.draw(gauge).at(1, 1), Pixel{0});
  EXPECT_TRUE(d.reports.empty()) << "the panel's report is the single one";
}

TEST(Slider, IsShiftedByValueTimesScale) {
  struct Case {
    double x_value, y_value;
    int x, y; // where its top left lands
  };
  // scale_x 0.5, scale_y 0.208661417322835 (the slip ball's, 26.5 / 127)
  // 127 x that scale is a hair over 26.5: 27 pixels either way
  const Case cases[] = {
      {0, 0, 10, 30}, {10, 0, 15, 30}, {-8, 0, 6, 30}, {0, 127, 10, 57}, {0, -127, 10, 3}, {std::nan(""), 0, 10, 30},
  };
  for (const Case& c : cases) {
    SyntheticGauge gauge(40, 70);
    gauge.add_slider(300, {10, 30}, 0.5, 0.208661417322835);
    gauge.add_filled_bitmap(300, 2, 2, kRed);
    gauge.set_values(1, c.x_value, c.y_value);
    Drawing d;
    const Image image = d.draw(gauge);
    EXPECT_EQ(image.at(c.x, c.y), opaque(kRed)) << c.x_value << ", " << c.y_value;
    EXPECT_EQ(image.at(c.x + 1, c.y + 1), opaque(kRed)) << c.x_value << ", " << c.y_value;
    const Centroid mass = centroid(image, redness);
    EXPECT_NEAR(mass.x, c.x + 1, 1e-9) << c.x_value << ", " << c.y_value;
  }
}

TEST(StaticImage, ABitmapTheModuleDoesNotCarryIsReportedOnceAndTheRestDraws) {
  SyntheticGauge gauge(4, 4, "gauge07 (test)");
  gauge.add_static_image(256, {0, 0});
  gauge.add_static_image(999, {0, 0});
  gauge.add_static_image(300, {1, 1});
  gauge.add_filled_bitmap(256, 4, 4, kRed);
  gauge.add_filled_bitmap(300, 1, 1, kBlue);
  Drawing d;
  d.draw(gauge);
  const Image image = d.draw(gauge);
  EXPECT_EQ(image.at(1, 1), opaque(kBlue));
  ASSERT_EQ(d.reports.size(), 1u);
  EXPECT_EQ(d.reports[0], "gauge07 (test) element 2: bitmap 999 is not among the module's bitmaps; nothing is drawn");
}

} // namespace
} // namespace kestrin::render::testing
