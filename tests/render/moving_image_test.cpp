// Moving images: the picture slides behind its mask's window by the offset
// rule, start above end allowed, start equal to end not moving, values beyond
// the range held at the ends; the overlay on top, black showing nothing.
#include "drawing_fixture.h"

namespace kestrin::render::testing {
namespace {

// A 4 x 5 window at (2, 3) over a 4 x 15 picture whose rows are coded by colour: travel 10.
struct VerticalTape {
  SyntheticGauge gauge{10, 12};
  VerticalTape(double start_y, double end_y) {
    gauge.add_moving_image(300, {2, 3}, 0, 0, start_y, end_y);
    gauge.add_bitmap(300, dib_of(4, 15, row_coded(4, 15)));
    gauge.add_bitmap(301, {"wwww", "wwww", "wwww", "wwww", "wwww"});
  }
  // The picture row the window shows at gauge row y, or -1 for none.
  int row_at(const Image& image, int y) {
    const Pixel p = image.at(3, y);
    return alpha(p) == 0 ? -1 : static_cast<int>(red(p)) - 10;
  }
};

TEST(MovingImage, VerticalOffsetFollowsTheValueFromStartToEnd) {
  struct Case {
    double value;
    int top_row; // the picture row at the window's top
  };
  // start 9.9 at the top, end 0 at the bottom: the tapes of the primary flight display
  const Case cases[] = {
      {9.9, 0},   // top of the picture at the top of the window
      {0.0, 10},  // bottom of the picture (row 14) at the bottom of the window (gauge row 7)
      {4.95, 5},  // half way
      {20.0, 0},  // beyond start: held at the top
      {-3.0, 10}, // beyond end: held at the bottom
      {std::nan(""), 0},
  };
  for (const Case& c : cases) {
    VerticalTape tape(9.9, 0.0);
    tape.gauge.set_values(1, 0, c.value);
    Drawing d;
    const Image image = d.draw(tape.gauge);
    EXPECT_EQ(tape.row_at(image, 3), c.top_row) << "value " << c.value;
    EXPECT_EQ(tape.row_at(image, 7), c.top_row + 4) << "value " << c.value;
    EXPECT_EQ(tape.row_at(image, 2), -1) << "nothing above the window";
    EXPECT_EQ(tape.row_at(image, 8), -1) << "nothing below the window";
  }
}

TEST(MovingImage, StartBelowEndRunsTheOtherWay) {
  VerticalTape tape(0.0, 10.0);
  tape.gauge.set_values(1, 0, 10.0);
  Drawing d;
  EXPECT_EQ(tape.row_at(d.draw(tape.gauge), 7), 14) << "the end value puts the picture's bottom at the window's bottom";
}

TEST(MovingImage, StartEqualToEndStaysPut) {
  for (const double value : {0.0, 123.0, -5.0}) {
    VerticalTape tape(0.0, 0.0);
    tape.gauge.set_values(1, value, value);
    Drawing d;
    EXPECT_EQ(tape.row_at(d.draw(tape.gauge), 3), 0) << "value " << value;
  }
}

TEST(MovingImage, HorizontalOffsetPutsTheRightEdgeAtTheWindowsRightEdgeAtEnd) {
  // An airspeed tape: 0 at the left, 470 at the right, a 12-wide picture in a 5-wide window: travel 7.
  SyntheticGauge gauge(12, 6);
  gauge.add_moving_image(300, {1, 1}, 0.0, 470.0, 0, 0);
  gauge.add_bitmap(300, dib_of(12, 2, column_coded(12, 2)));
  gauge.add_bitmap(301, {"wwwww", "wwwww"});
  auto column_at = [](const Image& image, int x) { return static_cast<int>(green(image.at(x, 1))) - 10; };
  Drawing d;
  gauge.set_values(1, 0.0, 0);
  EXPECT_EQ(column_at(d.draw(gauge), 1), 0);
  gauge.set_values(1, 470.0, 0);
  EXPECT_EQ(column_at(d.draw(gauge), 5), 11);
  gauge.set_values(1, 235.0, 0);
  EXPECT_EQ(column_at(d.draw(gauge), 1), 4) << "3.5 pixels, rounded to the nearest whole pixel";
}

TEST(MovingImage, TheOverlayIsOnTopAndBlackShowsNothingOfTheElement) {
  SyntheticGauge gauge(6, 6);
  gauge.add_static_image(256, {0, 0});
  gauge.add_moving_image(300, {1, 1}, 0, 0, 0, 0);
  gauge.add_filled_bitmap(256, 6, 6, kGreen);
  gauge.add_filled_bitmap(300, 4, 4, kRed);
  gauge.add_bitmap(301, {"wwww",
                         "wWww",
                         "wwww",
                         "..ww"},
                   {{'W', kWhite}});
  Drawing d;
  const Image image = d.draw(gauge);
  EXPECT_EQ(image.at(1, 1), opaque(kRed)) << "the picture through the window";
  EXPECT_EQ(image.at(2, 2), opaque(kWhite)) << "the overlay over the picture";
  EXPECT_EQ(image.at(1, 4), opaque(kGreen)) << "black in the mask: what lies beneath";
  EXPECT_EQ(image.at(3, 4), opaque(kRed));
  EXPECT_EQ(image.at(0, 0), opaque(kGreen)) << "outside the mask";
}

} // namespace
} // namespace kestrin::render::testing
