// The live panel between requests: a batch of steps with one bad step changes
// nothing, and a rebuilt module is reloaded in place with the flight state
// kept, while one that does not load leaves the old module running.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "serve/live_panel.h"
#include "serve/request.h"
#include "sim/token_names.h"
#include "support/scratch_path.h"

namespace kestrin::serve {
namespace {

namespace fs = std::filesystem;

constexpr UINT32 kBeacon = 368, kBank = 80;

// A gauges folder of its own, holding the beacon switch, so the test can replace its file.
struct Folder {
  fs::path dir = scratch_path(std::string("live-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Folder() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path from = KESTRIN_TEST_GAUGE_DIR;
    fs::copy(from / "beacon_light_switch.so", dir / "beacon_light_switch.so");
    fs::copy(from / "beacon_light_switch", dir / "beacon_light_switch", fs::copy_options::recursive);
  }
  ~Folder() { fs::remove_all(dir); }
  // A rebuild: the new file written beside the old one and moved over it.
  void replace_module(const std::string& bytes_or_empty_for_a_copy) {
    const fs::path file = dir / "beacon_light_switch.so", next = dir / "next.so";
    if (bytes_or_empty_for_a_copy.empty()) fs::copy_file(file, next);
    else std::ofstream(next, std::ios::binary) << bytes_or_empty_for_a_copy;
    fs::rename(next, file);
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(5));
  }
};

LivePanelConfig config(const Folder& folder) {
  LivePanelConfig c;
  c.gauges_dir = folder.dir;
  c.load_panel = [](Panel& panel) { panel.add_gauges_in_a_row({"beacon_light_switch"}); };
  c.initial_steps = {UpdateStep{1}};
  return c;
}

Json reload_events(LivePanel& live) {
  // A change counts once it has held for two looks.
  Json events = Json::array();
  for (int look = 0; look < 2; ++look)
    for (Json& e : live.check_modules()) events.push_back(std::move(e));
  return events;
}

TEST(LivePanel, ABatchWithABadStepChangesNothing) {
  Folder folder;
  LivePanel live(config(folder));
  const int update = live.update_count();
  try {
    live.apply({SetStep{kBank, 30}, ClickStep{"gauge00", 5, 10}, ClickStep{"nowhere", 1, 1}});
    FAIL() << "a click on a gauge not on the panel was taken";
  } catch (const RequestError& e) {
    EXPECT_EQ(e.status(), 404);
  }
  const Json s = live.state();
  EXPECT_EQ(s["variables"]["bank"]["value"], 0.0);
  EXPECT_EQ(s["update"], update);
  EXPECT_THROW(live.apply({UpdateStep{1}}), RequestError) << "updates are stepped only while paused";
}

TEST(LivePanel, ARebuiltModuleIsReloadedInPlaceWithTheFlightState) {
  Folder folder;
  LivePanel live(config(folder));
  live.apply({ClickStep{"gauge00", 5, 10}});
  live.update_now();
  ASSERT_EQ(live.state()["variables"]["beacon_lights"]["value"], 1.0);
  const auto lever_up = live.gauge_png("gauge00");

  folder.replace_module("");
  const Json events = reload_events(live);
  ASSERT_EQ(events.size(), 1u) << events.dump();
  EXPECT_EQ(events[0]["reload"]["gauges"], Json::array({"gauge00"}));
  live.update_now();
  const Json s = live.state();
  EXPECT_EQ(s["gauges"][0]["reloads"], 1);
  EXPECT_EQ(s["variables"]["beacon_lights"]["value"], 1.0) << "the flight state goes on";
  EXPECT_EQ(live.gauge_png("gauge00"), lever_up) << "the new module shows the lever where the state has it";
  const Json inspected = live.inspect("gauge00");
  EXPECT_EQ(inspected["elements"][1]["picture"], 4353);
}

TEST(LivePanel, ARebuiltModuleWhoseRootBitmapChangedSizeGivesItsGaugesTheNewSize) {
  Folder folder;
  LivePanel live(config(folder));
  ASSERT_EQ(live.state()["gauges"][0]["gauge_width"], 17);
  // The rebuild draws the switch on a 60 x 60 root bitmap.
  fs::copy_file(fs::path(KESTRIN_TEST_GAUGE_DIR) / "stall_warning" / "256.bmp",
                folder.dir / "beacon_light_switch" / "256.bmp", fs::copy_options::overwrite_existing);
  folder.replace_module("");
  ASSERT_EQ(reload_events(live).size(), 1u);
  const Json s = live.state();
  EXPECT_EQ(s["gauges"][0]["gauge_width"], 60);
  EXPECT_EQ(s["gauges"][0]["gauge_height"], 60);
}

TEST(LivePanel, AModuleThatDoesNotLoadLeavesTheOldOneRunning) {
  Folder folder;
  LivePanel live(config(folder));
  folder.replace_module("not a shared library");
  const Json events = reload_events(live);
  ASSERT_EQ(events.size(), 1u) << events.dump();
  EXPECT_TRUE(events[0].contains("reload_failed"));
  live.apply({ClickStep{"gauge00", 5, 10}});
  live.update_now();
  const Json s = live.state();
  EXPECT_EQ(s["gauges"][0]["reloads"], 0);
  EXPECT_EQ(s["variables"]["beacon_lights"]["value"], 1.0) << "the old module still answers clicks";
  ASSERT_EQ(s["reload_problems"].size(), 1u);
  EXPECT_NE(s["reload_problems"][0].get<std::string>().find("did not load"), std::string::npos);
}

} // namespace
} // namespace kestrin::serve
