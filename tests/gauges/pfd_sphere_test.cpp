// The primary flight display's attitude sphere as the workbench draws it from
// the gauge's own numbers: a 300-texel texture at 0.65 texels a pixel, shifted
// 2.675 texels a degree of pitch. Drawn alone, it must leave no pixel of its
// square window uncovered at the attitudes of ordinary flight, and at pitch 10
// its 10-degree bar must sit on the aircraft symbol's centre.
#include <gtest/gtest.h>

#include <cmath>

#include "panel/panel.h"
#include "render/panel_renderer.h"
#include "support/module_harness.h"

namespace {

using namespace kestrin;
using render::Image;

constexpr int kSphere = 12288; // the texture; its mask is the next bitmap
constexpr double kSymbolX = 153, kSymbolY = 137; // the aircraft symbol's centre, where the wings meet

// The sphere element alone, drawn over transparency after one update at the attitude.
struct SphereDrawing {
  Image image;
  const render::MaskPicture* mask = nullptr;
};

class PfdSphere : public ::testing::Test {
protected:
  Sim sim;
  Panel panel{sim, kestrin::testing::gauge_dir()};
  render::PanelRenderer renderer{quiet()};

  static render::RenderSettings quiet() {
    render::RenderSettings s;
    s.panel_background = false;
    s.report = [](const std::string& line) { ADD_FAILURE() << "reported: " << line; };
    return s;
  }

  void SetUp() override { panel.add_gauges_in_a_row({"pfd"}); }

  SphereDrawing draw_sphere(double pitch, double bank) {
    sim.set_token(78, pitch);
    sim.set_token(80, bank);
    panel.update();
    std::vector<render::PlacedGauge> placed = renderer.placed_gauges(panel, 0);
    EXPECT_EQ(placed.size(), 1u);
    render::GaugeView view = placed.at(0).view;
    std::size_t index = 0;
    while (index < view.elements.size() && !(view.elements[index]->element_type == ELEMENT_TYPE_SPRITE &&
                                             view.elements[index]->resource_id == kSphere))
      ++index;
    EXPECT_LT(index, view.elements.size()) << "no attitude sphere in the chain";
    view.elements = view.elements.subspan(index, 1);
    view.states = view.states.subspan(index, 1);
    SphereDrawing d{Image(view.width, view.height), view.bitmaps->mask(kSphere + 1)};
    render::draw_gauge(view, render::Target{&d.image, 0, 0, d.image.bounds()}, renderer.context());
    return d;
  }
};

TEST_F(PfdSphere, FillsEveryWindowPixelInOrdinaryFlight) {
  struct Attitude {
    double pitch, bank;
  };
  const Attitude attitudes[] = {{0, 0},   {0, 30},   {0, 45},  {0, 90},  {0, -90}, {10, 0},
                                {-10, 0}, {15, 0},   {-15, 0}, {10, 30}, {-15, -45}, {15, 90}};
  for (const Attitude& a : attitudes) {
    const SphereDrawing d = draw_sphere(a.pitch, a.bank);
    ASSERT_NE(d.mask, nullptr);
    int window = 0, uncovered = 0;
    for (int y = 0; y < d.mask->height; ++y)
      for (const render::Span& run : d.mask->window.row(y))
        for (int x = run.x0; x < run.x1; ++x, ++window)
          if (render::alpha(d.image.at(x, y)) != 255) ++uncovered;
    // The square from (63, 47) to (243, 227), less the roll scale and symbol drawn over it.
    EXPECT_GT(window, 181 * 181 * 9 / 10);
    EXPECT_EQ(uncovered, 0) << "pitch " << a.pitch << ", bank " << a.bank << ": window pixels not covered by the sphere";
  }
}

TEST_F(PfdSphere, AtPitchTenTheTenDegreeBarSitsOnTheAircraftSymbol) {
  const SphereDrawing d = draw_sphere(10, 0);
  ASSERT_NE(d.mask, nullptr);
  // Columns 10 to 13 pixels left of the centre: only the 10-degree bars (18
  // texels, about 28 pixels wide) reach there; the 5 and 15-degree ones stop short.
  double rows = 0;
  int count = 0;
  for (int x = 140; x <= 143; ++x)
    for (int y = 47; y < 228; ++y) {
      const render::Pixel p = d.image.at(x, y);
      const bool white = render::red(p) > 200 && render::green(p) > 200 && render::blue(p) > 200;
      const bool overlay = render::alpha(d.mask->overlay.image.at(x, y)) != 0;
      if (white && !overlay && std::abs(y - kSymbolY) < 30) rows += y + 0.5, ++count;
    }
  ASSERT_GT(count, 0) << "no bar near the symbol";
  EXPECT_NEAR(rows / count, kSymbolY + 0.5, 3.0);
}

} // namespace
