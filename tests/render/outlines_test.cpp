// The outlines for gauge authors, on small fixtures: a cursor label that a
// mouse rectangle is too small for goes outside the gauge, above or below
// it, one that fits stays inside; element frames that start at one corner
// share one label rather than piling labels down the gauge.
#include <gtest/gtest.h>

#include "render/outlines.h"
#include "support/synthetic_gauge.h"

namespace kestrin::render {
namespace {

constexpr Pixel kSheet = pixel(40, 40, 40);

struct Sheet {
  Image image{80, 120, kSheet};
  FontLibrary fonts;
  Face* face = fonts.workbench_face();
  // Rows y0 to y1 of the columns x0 to x1 are the sheet still: no label lies there.
  bool untouched(int x0, int y0, int x1, int y1) const {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (image.at(x, y) != kSheet) return false;
    return true;
  }
};

TEST(Outlines, ACursorLabelTooBigForItsRectangleGoesOutsideTheGauge) {
  struct Case {
    const char* what;
    PIXBOX box;        // the child rectangle, in the gauge's 40 x 42 pixels
    bool above, below; // where its label goes, outside the gauge
  };
  // The gauge stands at (20, 40) to (60, 82).
  const Case cases[] = {
      {"a switch's narrow lever", {0, 1, 16, 38}, true, false},
      {"a narrow spot in the lower half", {2, 30, 10, 10}, false, true},
      {"a rectangle that holds its label", {2, 2, 36, 36}, false, false},
  };
  for (const Case& c : cases) {
    Sheet sheet;
    ASSERT_NE(sheet.face, nullptr);
    SyntheticGauge g(40, 42);
    const MOUSERECT rects[] = {{MOUSE_RECT_PARENT, {0, 0, 0, 0}, CURSOR_NONE, 0, 0, 0, nullptr, nullptr},
                               {MOUSE_RECT_CHILD, c.box, CURSOR_HAND, 0, MOUSE_LEFTSINGLE, 0, nullptr, nullptr},
                               {MOUSE_RECT_END_PARENT, {0, 0, 0, 0}, CURSOR_NONE, 0, 0, 0, nullptr, nullptr},
                               {MOUSE_RECT_EOL, {0, 0, 0, 0}, CURSOR_NONE, 0, 0, 0, nullptr, nullptr}};
    GaugeView view = g.view();
    view.mouse_rects = rects;
    draw_mouse_outlines(sheet.image, PlacedGauge{nullptr, view, "synthetic", Rect::sized(20, 40, 40, 42)}, sheet.face);
    EXPECT_EQ(!sheet.untouched(0, 40 - 13, 80, 40), c.above) << c.what << ": a label above the gauge";
    EXPECT_EQ(!sheet.untouched(0, 82, 80, 82 + 13), c.below) << c.what << ": a label below the gauge";
  }
}

TEST(Outlines, FramesStartingAtOneCornerShareOneLabel) {
  Sheet sheet;
  ASSERT_NE(sheet.face, nullptr);
  // Three pictures at the gauge's corner, one further down: two labels, none pushed down the corner.
  SyntheticGauge g(60, 100);
  for (int id : {256, 257, 258}) {
    g.add_static_image(id, {0, 0});
    g.add_filled_bitmap(id, 60, 100, {90, 90, 90});
  }
  g.add_static_image(259, {0, 60});
  g.add_filled_bitmap(259, 30, 20, {90, 90, 90});
  draw_element_outlines(sheet.image, PlacedGauge{nullptr, g.view(), "synthetic", Rect::sized(10, 10, 60, 100)}, sheet.face);
  // The corner's label is one line high: below it, down to the fourth picture's frame, only frames.
  EXPECT_TRUE(sheet.untouched(12, 10 + 1 + 12 + 1, 40, 69)) << "a second label piled under the first";
  EXPECT_FALSE(sheet.untouched(12, 11, 40, 23)) << "the corner's label";
  EXPECT_FALSE(sheet.untouched(12, 71, 30, 83)) << "the fourth picture's own label";
}

} // namespace
} // namespace kestrin::render
