// The live panel between requests: a batch of steps with one bad step changes
// nothing, and a rebuilt module is reloaded in place with the flight state
// kept, while one that does not load leaves the old module running. No
// module is fatal to it: one that crashes stops its own gauges, shown as
// failed, while the rest of the panel runs on, until a good build returns.
// A click says what the named variables the gauge bound held; a reset goes
// back to the start state, the modules loaded anew.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "panel/panel_layout.h"
#include "render/image.h"
#include "serve/live_panel.h"
#include "serve/request.h"
#include "sim/token_names.h"
#include "support/scratch_path.h"

namespace kestrin::serve {
namespace {

namespace fs = std::filesystem;

constexpr UINT32 kBeacon = 368, kBank = 80;

// A gauges folder of its own, holding the beacon and nav light switches, so the test can replace a file.
struct Folder {
  fs::path dir = scratch_path(std::string("live-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Folder() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path from = KESTRIN_TEST_GAUGE_DIR;
    for (const std::string m : {"beacon_light_switch", "nav_light_switch"}) {
      fs::copy(from / (m + ".so"), dir / (m + ".so"));
      fs::copy(from / m, dir / m, fs::copy_options::recursive);
    }
  }
  ~Folder() { fs::remove_all(dir); }
  const fs::path module = dir / "beacon_light_switch.so";
  // A rebuild: the new file written beside the old one and moved over it.
  void replace_module(const std::string& bytes_or_empty_for_a_copy) {
    const fs::path next = dir / "next.so";
    if (bytes_or_empty_for_a_copy.empty())
      fs::copy_file(module, next);
    else std::ofstream(next, std::ios::binary) << bytes_or_empty_for_a_copy;
    fs::rename(next, module);
    touch();
  }
  // What cp does: the same file, truncated and written again.
  void rewrite_module(const std::string& bytes) {
    std::ofstream(module, std::ios::binary | std::ios::trunc) << bytes;
    touch();
  }
  void touch() {
    static int later = 0;
    fs::last_write_time(module, fs::file_time_type::clock::now() + std::chrono::seconds(5 + ++later));
  }
};

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string fixture(const std::string& name) { return bytes_of(fs::path(KESTRIN_FIXTURE_DIR) / (name + ".so")); }

LivePanelConfig config(const Folder& folder) {
  LivePanelConfig c;
  c.gauges_dir = folder.dir;
  c.load_panel = [](Panel& panel) { panel.add_gauges_in_a_row({"beacon_light_switch"}); };
  c.initial_steps = {UpdateStep{1}};
  c.workbench = std::string(KESTRIN_BIN_DIR) + "/kestrin-panel";
  return c;
}

Json reload_events(LivePanel& live) {
  // A change counts once it has held for two looks; then its trial runs in a child workbench.
  Json events = Json::array();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (events.empty() && std::chrono::steady_clock::now() < give_up) {
    for (Json& e : live.check_modules()) events.push_back(std::move(e));
    if (events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return events;
}

constexpr UINT32 kNavLights = 619;

// Two switches side by side: the beacon's module is the one rebuilt, the nav lights' runs on.
LivePanelConfig two_switches(const Folder& folder) {
  LivePanelConfig c = config(folder);
  c.load_panel = [](Panel& panel) { panel.add_gauges_in_a_row({"beacon_light_switch", "nav_light_switch"}); };
  return c;
}

double token(LivePanel& live, const char* name) { return live.state()["variables"][name]["value"].get<double>(); }

// A click on each switch, then an update: whether each still answers.
std::pair<bool, bool> switches_answer(LivePanel& live) {
  const double beacon = token(live, "beacon_lights"), nav = token(live, "nav_lights");
  live.apply({ClickStep{"gauge00", 5, 10}, ClickStep{"gauge01", 5, 10}});
  live.update_now();
  live.update_now();
  return {token(live, "beacon_lights") != beacon, token(live, "nav_lights") != nav};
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

// Two switches, the second over the first's right side: a lever that moves
// under the other shows through it. After every update each gauge's picture
// is its part of the window, whichever gauge changed.
TEST(LivePanel, EveryGaugesPictureIsItsPartOfTheWindowAfterEveryUpdate) {
  const fs::path dir = scratch_path("live-overlap");
  fs::create_directories(dir);
  std::ofstream(dir / "panel.cfg") << "[Window00]\nsize_mm=40,50\n"
                                      "gauge00=beacon_light_switch!KESTRIN, 0, 0\ngauge01=taxi_light_switch!KESTRIN, 8, 4\n";
  LivePanelConfig c;
  c.gauges_dir = KESTRIN_TEST_GAUGE_DIR;
  c.load_panel = [&](Panel& panel) { panel.add_layout(read_panel_cfg(dir / "panel.cfg")); };
  c.initial_steps = {UpdateStep{1}};
  LivePanel live(c);
  auto picture = [&](const std::string& png) {
    std::ofstream(dir / "picture.png", std::ios::binary) << png;
    return render::read_png(dir / "picture.png").value();
  };
  const std::vector<Step> steps[] = {
      {ClickStep{"Window00/gauge00", 5, 10}}, {ClickStep{"Window00/gauge01", 5, 10}}, {ClickStep{"Window00/gauge00", 5, 10}}};
  int versions_before = 0;
  const Json first = live.state();
  ASSERT_EQ(first["gauges"].size(), 2u) << first["warnings"].dump();
  for (const Json& g : first["gauges"]) versions_before += g["version"].get<int>();
  for (const auto& step : steps) {
    live.apply(step);
    live.update_now();
    const render::Image window = picture(live.window_png(0));
    int versions = 0;
    const Json now = live.state();
    for (const Json& g : now["gauges"]) {
      versions += g["version"].get<int>();
      const render::Image gauge = picture(live.gauge_png(g["id"]));
      const int x0 = g["x"], y0 = g["y"];
      for (int y = 0; y < gauge.height(); ++y)
        for (int x = 0; x < gauge.width(); ++x)
          ASSERT_EQ(gauge.at(x, y), window.at(x0 + x, y0 + y)) << g["id"] << " at " << x << "," << y;
    }
    EXPECT_GT(versions, versions_before) << "a click moves a lever";
    versions_before = versions;
  }
  fs::remove_all(dir);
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

TEST(LivePanel, AModuleRewrittenInPlaceIsReloadedFromItsNewBytes) {
  Folder folder;
  LivePanel live(two_switches(folder));
  const std::string good = bytes_of(folder.module);
  for (int time = 1; time <= 3; ++time) {
    folder.rewrite_module(good);
    const Json events = reload_events(live);
    ASSERT_EQ(events.size(), 1u) << events.dump();
    EXPECT_TRUE(events[0].contains("reload")) << events.dump();
    EXPECT_EQ(live.state()["gauges"][0]["reloads"], time);
    EXPECT_EQ(switches_answer(live), std::make_pair(true, true)) << "rewrite " << time;
  }
}

TEST(LivePanel, ABuildThatDoesNotLoadOrCrashesLoadingLeavesTheOldModuleRunning) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"the first 6000 bytes of a good module",
       bytes_of(fs::path(KESTRIN_TEST_GAUGE_DIR) / "beacon_light_switch.so").substr(0, 6000),
       "cannot load: cut short: its loaded segment"},
      {"ModuleInit crashes", fixture("broken_crash_in_init"),
       "beacon_light_switch: ModuleInit crashed (a bad memory access"},
      {"its start-up code crashes", fixture("broken_crash_in_constructor"),
       "beacon_light_switch: loading crashed (a bad memory access"},
      {"no Linkage", fixture("broken_no_linkage"), "beacon_light_switch: no Linkage export"},
  };
  for (const Case& c : cases) {
    Folder folder;
    LivePanel live(two_switches(folder));
    folder.rewrite_module(c.bytes);
    const Json events = reload_events(live);
    ASSERT_EQ(events.size(), 1u) << c.name << ": " << events.dump();
    ASSERT_TRUE(events[0].contains("reload_failed")) << c.name << ": " << events.dump();
    const std::string error = events[0]["reload_failed"]["error"];
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(switches_answer(live), std::make_pair(true, true)) << c.name << ": the old module runs on";
    const Json s = live.state();
    EXPECT_EQ(s["gauges"][0]["reloads"], 0) << c.name;
    EXPECT_TRUE(s["gauges"][0]["failed"].is_null()) << c.name;
    ASSERT_EQ(s["reload_problems"].size(), 1u) << c.name;
    EXPECT_NE(
        s["reload_problems"][0].get<std::string>().find("beacon_light_switch.so did not load; the old module runs on: "),
        std::string::npos)
        << c.name;
  }
}

TEST(LivePanel, AGaugeThatCrashesIsStoppedAndTheRestOfThePanelRunsOn) {
  struct Case {
    const char* fixture;
    bool click; // the crash comes with a click on the gauge, else with the next update
    const char* routine;
  };
  const Case cases[] = {
      {"broken_crash_in_update", false,
       "gauge00 (beacon_light_switch) element 2: update_callback crashed (a bad memory access"},
      {"broken_crash_in_service", false, "gauge00 (beacon_light_switch): gauge_callback crashed (a bad memory access"},
      {"broken_stack_overflow_on_click", true, "gauge00 (beacon_light_switch): mouse_function crashed ("},
  };
  for (const Case& c : cases) {
    Folder folder;
    LivePanel live(two_switches(folder));
    const std::string good = bytes_of(folder.module);
    folder.rewrite_module(fixture(c.fixture));
    Json events = reload_events(live);
    ASSERT_EQ(events.size(), 1u) << c.fixture << ": " << events.dump();
    ASSERT_TRUE(events[0].contains("reload")) << c.fixture << ": " << events.dump();
    if (c.click) live.apply({ClickStep{"gauge00", 5, 5}});
    const Json update = live.update_now();
    ASSERT_EQ(update["failed"].size(), 1u) << c.fixture << ": " << update.dump();
    EXPECT_EQ(update["failed"][0]["gauges"], Json::array({"gauge00"})) << c.fixture;
    const std::string error = update["failed"][0]["error"];
    EXPECT_EQ(error.rfind(c.routine, 0), 0u) << c.fixture << ": " << error;
    EXPECT_NE(update["problems"].dump().find("the gauge is stopped until its module is rebuilt"), std::string::npos)
        << c.fixture;

    // Stopped: not called again (a click on it reaches nothing); the other gauge runs on.
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(live.update_now()["failed"].empty()) << c.fixture;
    EXPECT_EQ(switches_answer(live), std::make_pair(false, true)) << c.fixture;
    const Json s = live.state();
    EXPECT_EQ(s["gauges"][0]["failed"], error) << c.fixture;
    EXPECT_TRUE(s["gauges"][1]["failed"].is_null()) << c.fixture;
    EXPECT_NO_THROW(live.gauge_png("gauge00")) << "its last picture is still served";

    // A good build brings it back.
    folder.rewrite_module(good);
    events = reload_events(live);
    ASSERT_EQ(events.size(), 1u) << c.fixture << ": " << events.dump();
    EXPECT_TRUE(events[0].contains("reload")) << c.fixture << ": " << events.dump();
    EXPECT_TRUE(live.state()["gauges"][0]["failed"].is_null()) << c.fixture;
    EXPECT_EQ(switches_answer(live), std::make_pair(true, true)) << c.fixture;
  }
}

TEST(LivePanel, AModuleRemovedIsSaidOnceAndItsLoadedModuleRunsOn) {
  Folder folder;
  LivePanel live(two_switches(folder));
  const std::string good = bytes_of(folder.module);
  fs::remove(folder.module);
  const Json events = reload_events(live);
  ASSERT_EQ(events.size(), 1u) << events.dump();
  EXPECT_EQ(events[0]["module_removed"]["message"], "beacon_light_switch.so was removed; the loaded module runs on");
  EXPECT_TRUE(live.check_modules().empty()) << "said once";
  EXPECT_EQ(switches_answer(live), std::make_pair(true, true));
  EXPECT_EQ(live.state()["reload_problems"], Json::array({"beacon_light_switch.so was removed; the loaded module runs on"}));
  // Back again: loaded as any rebuild is.
  folder.rewrite_module(good);
  const Json back = reload_events(live);
  ASSERT_EQ(back.size(), 1u) << back.dump();
  EXPECT_TRUE(back[0].contains("reload")) << back.dump();
  EXPECT_TRUE(live.state()["reload_problems"].empty());
}

// The engine 1 start button, which binds "apu", beside the beacon switch, which binds nothing.
LivePanelConfig start_and_beacon() {
  LivePanelConfig c;
  c.gauges_dir = KESTRIN_TEST_GAUGE_DIR;
  c.load_panel = [](Panel& panel) { panel.add_gauges_in_a_row({"engine_1_start", "beacon_light_switch"}); };
  c.initial_steps = {SetStep{kBank, 5}, UpdateStep{1}};
  return c;
}

constexpr UINT32 kStarter = 66300;

Controls paused() {
  Controls c;
  c.paused = true;
  return c;
}

bool sent(const Json& event, UINT32 key_event) {
  for (const Json& s : event["sent"])
    if (s["event"] == key_event) return true;
  return false;
}

TEST(LivePanel, AClickSaysWhatTheNamedVariablesTheGaugeBoundHeld) {
  LivePanel live(start_and_beacon());
  live.control(paused());
  struct Case {
    const char* gauge;
    std::int32_t apu;
    Json named;
  };
  const Case cases[] = {
      {"gauge00", 0, {{"apu", 0}}}, // why a click on the start button arms nothing
      {"gauge00", 2, {{"apu", 2}}},
      {"gauge01", 2, Json::object()}, // the beacon switch binds no name
  };
  for (const Case& c : cases) {
    const auto events = live.apply({NamedStep{"apu", c.apu}, ClickStep{c.gauge, 12, 12}, UpdateStep{1}});
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0]["clicks"].size(), 1u) << events[0].dump();
    EXPECT_EQ(events[0]["clicks"][0]["named"], c.named) << c.gauge << " with apu " << c.apu;
  }
}

TEST(LivePanel, AResetGoesBackToTheStartStateWithTheModulesLoadedAnew) {
  LivePanel live(start_and_beacon());
  live.control(paused());
  // An armed start, the beacon on, another bank, the demo flying.
  live.apply(
      {NamedStep{"apu", 2}, ClickStep{"gauge00", 12, 12}, ClickStep{"gauge01", 5, 10}, SetStep{kBank, 30}, UpdateStep{3}});
  Controls demo;
  demo.flight = FlightSource::demo;
  live.control(demo);
  const Json armed = live.update_now();
  ASSERT_TRUE(sent(armed, kStarter)) << armed.dump();
  const int before = live.update_count();

  const std::vector<Json> events = live.reset();
  ASSERT_EQ(events.size(), 2u) << "the marker and the start steps' update";
  EXPECT_EQ(events[0], Json({{"reset", true}}));
  EXPECT_EQ(events[1]["update"], before + 1) << "update numbers run on";
  EXPECT_EQ(events[1]["variables"]["bank"], 5.0) << "what the reset changed goes to every page";
  EXPECT_EQ(events[1]["variables"]["beacon_lights"], 0.0);
  const Json s = live.state();
  EXPECT_EQ(s["variables"]["bank"]["value"], 5.0);
  EXPECT_EQ(s["variables"]["beacon_lights"]["value"], 0.0);
  EXPECT_EQ(s["variables"]["engine_1_start_progress"]["value"], 0.0);
  EXPECT_EQ(s["named"]["apu"]["value"], 0);
  EXPECT_EQ(s["flight"]["source"], "steps");
  EXPECT_EQ(s["paused"], true) << "the page's own controls stay";
  EXPECT_FALSE(sent(live.update_now(), kStarter)) << "the start button's module state is its start state again";
}

} // namespace
} // namespace kestrin::serve
