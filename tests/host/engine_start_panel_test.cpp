// The engine start buttons and the anti-ice light on a workbench panel: the
// real modules, the sim's key events and the stand-in for the APU gauge that
// owns "apu", end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <unistd.h>

#include "panel/panel.h"
#include "support/module_harness.h"

namespace {

namespace fs = std::filesystem;
using kestrin::Panel;
using kestrin::Sim;

// The modules copied to a folder of their own, so each panel loads them with
// fresh module state.
class FreshGauges {
public:
  explicit FreshGauges(std::initializer_list<const char*> modules) {
    static int serial = 0;
    dir_ = fs::temp_directory_path() / ("kestrin-panel-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    fs::create_directories(dir_);
    const fs::path from = kestrin::testing::gauge_dir();
    for (const char* m : modules) {
      fs::copy_file(from / (std::string(m) + ".so"), dir_ / (std::string(m) + ".so"));
      fs::copy(from / m, dir_ / m, fs::copy_options::recursive);
    }
  }
  ~FreshGauges() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

private:
  fs::path dir_;
};

// The picture an icon element of a gauge showed at the last update.
int picture(Panel& panel, const std::string& gauge, int element) {
  kestrin::GaugeInstance* g = panel.find_gauge(gauge);
  const auto& state = g->states.at(static_cast<std::size_t>(element - 1));
  auto p = kestrin::icon_picture(*reinterpret_cast<const ELEMENT_ICON*>(state.element), state.values[0]);
  return p ? *p : -1;
}

bool has_call(const kestrin::UpdateRecord& record, const char* call) {
  for (const auto& c : record.calls)
    if (c["call"] == call) return true;
  return false;
}

TEST(EngineStartPanel, ClickWithApuAt2LightsTheButtonAndTheStartRunsToItsEnd) {
  FreshGauges gauges{"engine_1_start"};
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
  FreshGauges gauges{"engine_1_start"};
  Sim sim;
  sim.own_named("apu", 2); // set before the panel exists
  Panel panel(sim, gauges.dir());
  panel.add_gauges_in_a_row({"engine_1_start"});
  auto installed = panel.take_record();
  ASSERT_EQ(installed.calls.size(), 1u);
  EXPECT_EQ(installed.calls[0]["call"], "initialize_var_by_name");
  EXPECT_EQ(installed.calls[0]["bound"], true) << "apu is there before the button binds it";

  panel.update();
  auto first = panel.take_record();
  ASSERT_TRUE(has_call(first, "apu_stand_in"));
  EXPECT_EQ(first.calls.back()["found"], 0) << "the button's first draw wrote 0";
  EXPECT_EQ(first.calls.back()["wrote"], 2);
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
  FreshGauges gauges{"engine_1_start"};
  Sim sim;
  std::int32_t apu_gauge_storage = 2;
  sim.register_named("apu", &apu_gauge_storage, 19, "apu_gauge");
  Panel panel(sim, gauges.dir());
  panel.add_gauges_in_a_row({"engine_1_start"});
  panel.update();
  EXPECT_EQ(apu_gauge_storage, 0) << "the button wrote into the other gauge's storage; the stand-in left it";
  EXPECT_FALSE(has_call(panel.take_record(), "apu_stand_in"));
}

TEST(AntiIceLightPanel, ClickingAntiIce1LightsTheLampAtTheNextUpdate) {
  FreshGauges gauges{"anti_ice_1_switch", "anti_ice_2_switch", "anti_ice_light"};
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
