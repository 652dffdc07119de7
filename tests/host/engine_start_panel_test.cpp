// The engine start buttons and the anti-ice light on a workbench panel: the
// real modules, the sim's key events and the stand-in for the APU gauge that
// owns "apu", end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "panel/panel.h"
#include "support/fresh_gauges.h"
#include "support/module_harness.h"

namespace {

using kestrin::Panel;
using kestrin::Sim;
using kestrin::testing::FreshGauges;

// The picture an icon element of a gauge showed at the last update.
int picture(Panel& panel, const std::string& gauge, int element) {
  kestrin::GaugeInstance* g = panel.find_gauge(gauge);
  const auto& state = g->states.at(static_cast<std::size_t>(element - 1));
  auto p = kestrin::icon_picture(*reinterpret_cast<const ELEMENT_ICON*>(state.element), state.values[0]);
  return p ? *p : -1;
}

bool has_call(const kestrin::UpdateRecord& record, const char* call) {
  for (const auto& c : record.calls)
    if (c.name() == call) return true;
  return false;
}

TEST(EngineStartPanel, ClickWithApuAt2LightsTheButtonAndTheStartRunsToItsEnd) {
  FreshGauges gauges{{"engine_1_start"}};
  Sim sim;
  Panel panel(sim, gauges.dir());
  panel.add_gauges_in_a_row({"engine_1_start"});
  sim.set_named("apu", 2);
  panel.update(); // the first draw
  EXPECT_EQ(picture(panel, "engine_1_start", 2), 256);

  panel.click_gauge("engine_1_start", 12, 12);
  panel.update();
  EXPECT_EQ(picture(panel, "engine_1_start", 2), 257);
  double last = sim.token(625);
  int lit_updates = 1;
  while (picture(panel, "engine_1_start", 2) == 257 && lit_updates < 50) {
    panel.update();
    const double progress = sim.token(625);
    if (picture(panel, "engine_1_start", 2) == 257) {
      EXPECT_GT(progress, last) << "the starter events raise the start progress";
      EXPECT_LE(progress, 21.5) << "lit above the threshold";
      ++lit_updates;
    } else {
      EXPECT_GT(progress, 21.5) << "went out before the threshold";
    }
    last = progress;
  }
  EXPECT_EQ(picture(panel, "engine_1_start", 2), 256);
  EXPECT_EQ(lit_updates, 9) << "0 to 20 in steps of 2.5, lit at every update on the way";
  panel.update();
  panel.update();
  EXPECT_EQ(sim.token(625), 60.0) << "the start-end event settles the engine running";
  EXPECT_EQ(sim.token(644), 0.0) << "engine 2 is not started";
}

TEST(EngineStartPanel, ApuStandInUndoesTheFirstDrawsWriteAndTakesTheUsersValue) {
  FreshGauges gauges{{"engine_1_start"}};
  Sim sim;
  sim.own_named("apu", 2); // set before the panel exists
  Panel panel(sim, gauges.dir());
  panel.add_gauges_in_a_row({"engine_1_start"});
  auto installed = panel.take_record();
  ASSERT_EQ(installed.calls.size(), 1u);
  ASSERT_EQ(installed.calls[0].name(), "initialize_var_by_name");
  EXPECT_TRUE(std::get<kestrin::InitializeCall>(installed.calls[0].what).bound) << "apu is there before the button binds it";

  panel.update();
  auto first = panel.take_record();
  ASSERT_TRUE(has_call(first, "apu_stand_in"));
  const auto& stand_in = std::get<kestrin::ApuStandInCall>(first.calls.back().what);
  EXPECT_EQ(stand_in.found, 0) << "the button's first draw wrote 0";
  EXPECT_EQ(stand_in.wrote, 2);
  EXPECT_EQ(sim.named_value("apu"), 2);
  panel.update();
  EXPECT_FALSE(has_call(panel.take_record(), "apu_stand_in")) << "nothing to undo after later draws";

  sim.set_named("apu", 0); // the user turns the APU off
  panel.update();
  EXPECT_EQ(sim.named_value("apu"), 0);
  panel.click_gauge("engine_1_start", 12, 12);
  panel.update();
  EXPECT_EQ(picture(panel, "engine_1_start", 2), 256);
}

TEST(EngineStartPanel, AGaugeThatRegistersApuItselfTakesItOver) {
  FreshGauges gauges{{"engine_1_start"}};
  Sim sim;
  std::int32_t apu_gauge_storage = 2;
  sim.register_named("apu", &apu_gauge_storage, 19, "apu_gauge");
  Panel panel(sim, gauges.dir());
  panel.add_gauges_in_a_row({"engine_1_start"});
  panel.update();
  EXPECT_EQ(apu_gauge_storage, 0) << "the button wrote into the other gauge's storage; the stand-in left it";
  EXPECT_FALSE(has_call(panel.take_record(), "apu_stand_in"));
}

// An APU gauge on the panel, before or after the start button that binds
// "apu": whoever registers the name, the button's writes land in live
// storage (AddressSanitizer would see a write to freed memory otherwise),
// and at the kill the APU gauge takes away only its own name.
TEST(EngineStartPanel, AnApuGaugeBeforeOrAfterTheButtonLeavesItsBindingAlive) {
  struct Case {
    std::vector<std::string> order;
    bool bound_to_the_apu_gauge; // the button found the APU gauge's storage at its pre-initialize
    int apu_after_first_draw;    // what "apu" reads once the button's first draw wrote 0 through its binding
  };
  const Case cases[] = {
      {{"engine_1_start", "apu_gauge"}, false, 2}, // bound the workbench's stand-in, then the gauge took the name over
      {{"apu_gauge", "engine_1_start"}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order.front() + " first");
    FreshGauges gauges{c.order};
    Sim sim;
    Panel panel(sim, gauges.dir());
    panel.add_gauges_in_a_row(c.order);
    EXPECT_EQ(sim.find_named("apu")->owner, "apu_gauge");
    panel.update();
    panel.update();
    EXPECT_EQ(sim.named_value("apu"), c.apu_after_first_draw);
    sim.set_named("apu", 2);
    panel.click_gauge("engine_1_start", 12, 12); // the button reads and writes through its binding
    panel.update();
    EXPECT_EQ(picture(panel, "engine_1_start", 2) == 257, c.bound_to_the_apu_gauge) << "armed only through the gauge's apu";
    panel.take_record();
    panel.kill();
    const kestrin::UpdateRecord killed = panel.take_record();
    ASSERT_EQ(killed.calls.size(), 1u);
    ASSERT_EQ(killed.calls[0].name(), "unregister_var_by_name");
    EXPECT_TRUE(std::get<kestrin::UnregisterCall>(killed.calls[0].what).unregistered);
    EXPECT_EQ(sim.find_named("apu"), nullptr);
  }
}

TEST(AntiIceLightPanel, ClickingAntiIce1LightsTheLampAtTheNextUpdate) {
  FreshGauges gauges{{"anti_ice_1_switch", "anti_ice_2_switch", "anti_ice_light"}};
  Sim sim;
  Panel panel(sim, gauges.dir());
  panel.add_gauges_in_a_row({"anti_ice_1_switch", "anti_ice_2_switch", "anti_ice_light"});
  panel.update();
  EXPECT_EQ(picture(panel, "anti_ice_light", 2), 256);
  struct Step {
    const char* click;
    int lamp;
  };
  const Step steps[] = {
      {"anti_ice_1_switch", 257}, {"anti_ice_2_switch", 257}, {"anti_ice_1_switch", 257}, {"anti_ice_2_switch", 256}};
  for (const Step& s : steps) {
    panel.click_gauge(s.click, 8, 20);
    panel.update();
    EXPECT_EQ(picture(panel, "anti_ice_light", 2), s.lamp) << "after clicking " << s.click;
  }
}

} // namespace
