// The workbench's own panel sheet around the switches: a plate with its
// section's title behind neighbours of one section, wide enough for the
// title, and no plate around a switch left alone of its section when the
// others are not built.
#include <gtest/gtest.h>

#include "render/panel_background.h"
#include "render/text.h"

namespace {

using namespace kestrin::render;

// The beacon switch's size on the built-in panel; the exterior light switches stand 40 pixels apart.
constexpr int kSwitchWidth = 17, kSwitchHeight = 42, kTop = 60;

PlacedGauge exterior_light(const char* module, int x) {
  return PlacedGauge{nullptr, {}, module, Rect::sized(x, kTop, kSwitchWidth, kSwitchHeight)};
}

// The sheet is a vertical gradient: a pixel unlike the sheet's in its row is the plate's.
bool on_plate(const Image& image, int x, int y) { return image.at(x, y) != image.at(0, y); }

TEST(PanelBackground, APlateIsDrawnOnlyAroundASectionsNeighboursAndHoldsItsTitle) {
  FontLibrary fonts;
  Face* face = fonts.workbench_face();
  ASSERT_NE(face, nullptr);
  const int title_width = face->advance("EXTERIOR LIGHTS", 13);
  struct Case {
    const char* what;
    std::vector<PlacedGauge> gauges;
    bool plate;
  };
  const Case cases[] = {
      {"a lone switch of six", {exterior_light("beacon_light_switch", 100)}, false},
      {"two neighbours", {exterior_light("logo_light_switch", 100), exterior_light("beacon_light_switch", 140)}, true},
  };
  for (const Case& c : cases) {
    Image image(400, 200);
    paint_panel_background(image, c.gauges, face);
    // Above the first switch, where the plate's title band lies.
    EXPECT_EQ(on_plate(image, 100, kTop - 10), c.plate) << c.what;
    if (!c.plate) continue;
    // The title, from 6 pixels inside the plate's left edge (14 left of the first switch), lies on the plate.
    const int title_end = 100 - 14 + 6 + title_width;
    EXPECT_GT(title_end, 140 + kSwitchWidth + 14) << "the title is wider than the two switches' plate would be";
    EXPECT_TRUE(on_plate(image, title_end, kTop - 10)) << c.what << ": the plate reaches past its title";
  }
}

} // namespace
