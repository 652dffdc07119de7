// The road of one click, through the workbench: the panel finds the child
// rectangle under the point, the switch sends its key event and plays its
// sound, the sim toggles the system, and at the next update the lever shows it.
#include <gtest/gtest.h>

#include "panel/panel.h"
#include "trace/trace.h"
#include "support/module_harness.h"

namespace {

using namespace kestrin;

class ClickRoad : public ::testing::Test {
protected:
  Sim sim;
  Panel panel{sim, kestrin::testing::gauge_dir()};
  void SetUp() override {
    // The beacon switch at (100, 50) on the panel, the wing light switch drawn twice its size beside it.
    panel.add_gauge(GaugePlacement{"gauge00", "beacon_light_switch", "KESTRIN", 100, 50, 0, 0});
    panel.add_gauge(GaugePlacement{"gauge01", "wing_light_switch", "kestrin", 200, 50, 34, 84});
    panel.update();
    panel.take_record();
  }
  const ElementState& lever(int gauge) { return panel.gauges()[gauge]->states[1]; }
};

TEST_F(ClickRoad, AClickInTheBoxTogglesTheBeaconAtTheNextUpdate) {
  EXPECT_EQ(lever(0).values[0], 0.0);
  const ClickOutcome click = panel.click(105, 60);
  EXPECT_EQ(click.gauge, "gauge00");
  EXPECT_EQ(click.rect, 1);
  EXPECT_EQ(click.cursor, CURSOR_HAND);
  EXPECT_EQ(click.result, 0);
  EXPECT_EQ(sim.token(368), 0.0) << "the host applies the event at its next update";
  panel.update();
  EXPECT_EQ(sim.token(368), 1.0);
  EXPECT_EQ(lever(0).values[0], 1.0);
  EXPECT_EQ(icon_picture(*reinterpret_cast<ELEMENT_ICON*>(lever(0).element), lever(0).values[0]), 4353);
  const UpdateRecord record = panel.take_record();
  ASSERT_EQ(record.calls.size(), 2u);
  EXPECT_EQ(kestrin::call_text(record.calls[0]),
            R"({"gauge":"gauge00","call":"trigger_key_event","event":66239,"name":"toggle_beacon_lights","value":0})");
  EXPECT_EQ(kestrin::call_text(record.calls[1]),
            R"({"gauge":"gauge00","call":"PlaySoundA","file":"sound\\SWITCH.WAV","module":0,"flags":131073})");
}

TEST_F(ClickRoad, ClicksOutsideEveryChildRectangleCallNothing) {
  struct Case {
    double x, y;
    const char* gauge; // "" when no gauge is under the point
  };
  const Case cases[] = {
      {100, 50, "gauge00"},   // the switch's top row is outside its box (0, 1, 16, 38)
      {116, 60, "gauge00"},   // the box is 16 wide: column 16 is outside
      {105, 89, "gauge00"},   // row 39 is past the box's 38 rows
      {99, 60, ""},           // left of the gauge
      {150, 300, ""},         // nowhere
      {200.5, 50.5, "gauge01"}, // drawn at twice the size: gauge pixel (0.25, 0.25), outside the wing box (1, 1, ...)
  };
  for (const Case& c : cases) {
    const ClickOutcome click = panel.click(c.x, c.y);
    EXPECT_EQ(click.gauge, c.gauge) << c.x << "," << c.y;
    EXPECT_EQ(click.rect, -1) << c.x << "," << c.y;
  }
  panel.update();
  EXPECT_TRUE(panel.take_record().calls.empty());
  EXPECT_EQ(sim.token(368), 0.0);
  EXPECT_EQ(sim.token(621), 0.0);
}

TEST_F(ClickRoad, AScaledGaugeTakesClicksInItsOwnPixels) {
  const ClickOutcome click = panel.click(200 + 2 * 8, 50 + 2 * 20);
  EXPECT_EQ(click.gauge_x, 8);
  EXPECT_EQ(click.gauge_y, 20);
  EXPECT_EQ(click.rect, 1);
  panel.update();
  EXPECT_EQ(sim.token(621), 1.0);
  EXPECT_EQ(panel.cursor_at(200 + 2 * 8, 50 + 2 * 20), CURSOR_HAND);
  EXPECT_EQ(panel.cursor_at(201, 51), CURSOR_NONE);
}

TEST_F(ClickRoad, TwoClicksBeforeAnUpdateToggleTwice) {
  panel.click(105, 60);
  panel.click(105, 60);
  panel.update();
  const UpdateRecord record = panel.take_record();
  EXPECT_EQ(record.applied.size(), 2u);
  EXPECT_EQ(sim.token(368), 0.0);
  EXPECT_EQ(lever(0).values[0], 0.0);
}

} // namespace
