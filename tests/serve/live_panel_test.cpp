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
#include <optional>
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
    else
      std::ofstream(next, std::ios::binary) << bytes_or_empty_for_a_copy;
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
  const std::vector<Step> steps[] = {{ClickStep{"Window00/gauge00", 5, 10}},
                                     {ClickStep{"Window00/gauge01", 5, 10}},
                                     {ClickStep{"Window00/gauge00", 5, 10}}};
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
      const render::Image gauge = picture(live.tile_png(g["id"]));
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

// A module that does not load at the start keeps its gauge's place, failed
// with the reason and waiting for its file; the row closes up when a good
// build brings it in. One that loads and crashes at once is a stopped gauge.
TEST(LivePanel, AGaugeWhoseModuleFailsAtTheStartWaitsInItsPlaceForAGoodBuild) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes; // nullopt: no file at all
    const char* reason;
    bool loaded;
  };
  const Case cases[] = {
      {"cut short", bytes_of(fs::path(KESTRIN_TEST_GAUGE_DIR) / "beacon_light_switch.so").substr(0, 6000),
       "beacon_light_switch.so: cannot load: cut short", false},
      {"no Linkage", fixture("broken_no_linkage"), ": beacon_light_switch: no Linkage export", false},
      {"ModuleInit crashes", fixture("broken_crash_in_init"), ": beacon_light_switch: ModuleInit crashed (", false},
      {"its start-up code crashes", fixture("broken_crash_in_constructor"),
       ": beacon_light_switch: loading crashed (a bad memory access", false},
      {"no file", std::nullopt, "beacon_light_switch.so: no such module file", false},
      {"its first update crashes", fixture("broken_crash_in_service"), ": gauge_callback crashed (", true},
  };
  for (const Case& c : cases) {
    Folder folder;
    const std::string good = bytes_of(folder.module);
    if (c.bytes)
      folder.rewrite_module(*c.bytes);
    else
      fs::remove(folder.module);
    LivePanel live(two_switches(folder));
    Json s = live.state();
    ASSERT_EQ(s["gauges"].size(), 2u) << c.name;
    const Json& waiting = s["gauges"][0];
    ASSERT_TRUE(waiting["failed"].is_string()) << c.name << ": " << s.dump();
    const std::string failed = waiting["failed"];
    EXPECT_EQ(failed.rfind("gauge00 (beacon_light_switch)", 0), 0u) << c.name << ": " << failed;
    EXPECT_NE(failed.find(c.reason), std::string::npos) << c.name << ": " << failed;
    EXPECT_EQ(waiting["loaded"], c.loaded) << c.name;
    EXPECT_EQ(s["gauges"][1]["x"].get<int>(), waiting["width"].get<int>() + 8) << c.name << ": beside its place";
    EXPECT_NO_THROW(live.gauge_png("gauge00")) << c.name << ": its place is drawn";
    EXPECT_EQ(switches_answer(live), std::make_pair(false, true)) << c.name;

    folder.rewrite_module(good);
    const Json events = reload_events(live);
    ASSERT_EQ(events.size(), 1u) << c.name << ": " << events.dump();
    EXPECT_EQ(events[0]["reload"]["gauges"], Json::array({"gauge00"})) << c.name << ": " << events.dump();
    s = live.state();
    EXPECT_TRUE(s["gauges"][0]["failed"].is_null()) << c.name;
    EXPECT_EQ(s["gauges"][0]["loaded"], true) << c.name;
    EXPECT_EQ(s["gauges"][0]["reloads"], 1) << c.name;
    EXPECT_EQ(s["gauges"][0]["width"], 17) << c.name;
    EXPECT_EQ(s["gauges"][1]["x"], 17 + 8) << c.name << ": the row closes up";
    EXPECT_EQ(switches_answer(live), std::make_pair(true, true)) << c.name;
  }
}

// A panel.cfg's gauge waits for its module where the file is missing; a file
// that does not load keeps it waiting and says why; a reset keeps its place
// too; a good build brings in each gauge the module holds, and one it does
// not hold waits on, saying so.
TEST(LivePanel, AWaitingGaugeOfAPanelCfgSaysWhyEachBuildDidNotBringItIn) {
  Folder folder;
  const std::string good = bytes_of(folder.module);
  fs::remove(folder.module);
  std::ofstream(folder.dir / "panel.cfg") << "[Window00]\nsize_mm=100,50\n"
                                             "gauge00=beacon_light_switch!KESTRIN, 0, 0, 17\n"
                                             "gauge01=nav_light_switch!KESTRIN, 30, 0\n"
                                             "gauge02=beacon_light_switch!OTHER, 60, 0\n";
  LivePanelConfig c = config(folder);
  c.load_panel = [&](Panel& panel) { panel.add_layout(read_panel_cfg(folder.dir / "panel.cfg")); };
  LivePanel live(c);
  const auto gauge = [&](int i) { return live.state()["gauges"][i]; };
  ASSERT_EQ(live.state()["gauges"].size(), 3u);
  ASSERT_EQ(gauge(0)["id"], "Window00/gauge00");
  EXPECT_EQ(gauge(0)["width"], 17);
  EXPECT_EQ(gauge(0)["height"], 17) << "a width alone: square until the gauge gives its aspect";
  EXPECT_NE(gauge(0)["failed"].get<std::string>().find("no module 'beacon_light_switch'"), std::string::npos);
  EXPECT_NE(live.state()["warnings"].dump().find("its place is kept until the module loads"), std::string::npos);

  folder.rewrite_module("not a shared library");
  const Json refused = reload_events(live);
  ASSERT_EQ(refused.size(), 1u) << refused.dump();
  ASSERT_TRUE(refused[0].contains("reload_failed")) << refused.dump();
  EXPECT_NE(refused[0]["reload_failed"]["message"].get<std::string>().find(
                "beacon_light_switch.so did not load; its gauges wait for a build that does: "),
            std::string::npos);
  for (int i : {0, 2})
    EXPECT_NE(gauge(i)["failed"].get<std::string>().find("beacon_light_switch.so: cannot load"), std::string::npos)
        << gauge(i)["failed"];
  EXPECT_TRUE(live.state()["reload_problems"].empty()) << "the gauges' failures say it";

  live.reset();
  EXPECT_EQ(gauge(0)["loaded"], false) << "a reset keeps the place";
  for (int build = 1; build <= 2; ++build) {
    folder.rewrite_module(good);
    const Json events = reload_events(live);
    ASSERT_EQ(events.size(), 1u) << events.dump();
    EXPECT_EQ(events[0]["reload"]["gauges"], Json::array({"Window00/gauge00"})) << "build " << build;
    EXPECT_TRUE(gauge(0)["failed"].is_null()) << "build " << build;
    EXPECT_EQ(gauge(0)["height"], 42) << "the gauge's own aspect";
    EXPECT_EQ(gauge(2)["loaded"], false) << "build " << build;
    EXPECT_NE(gauge(2)["failed"].get<std::string>().find("the module has no gauge named 'OTHER'"), std::string::npos)
        << gauge(2)["failed"];
  }
  live.apply({ClickStep{"Window00/gauge00", 5, 10}});
  live.update_now();
  EXPECT_EQ(token(live, "beacon_lights"), 1.0);
}

// Gauges the module does not hold wait on, each saying which gauge it lacks, build after build.
TEST(LivePanel, GaugesAModuleDoesNotHoldEachSayWhyTheyWait) {
  Folder folder;
  std::ofstream(folder.dir / "panel.cfg") << "[Window00]\nsize_mm=100,50\n"
                                             "gauge00=beacon_light_switch!OTHER, 0, 0\n"
                                             "gauge01=beacon_light_switch!ANOTHER, 30, 0\n";
  LivePanelConfig c = config(folder);
  c.load_panel = [&](Panel& panel) { panel.add_layout(read_panel_cfg(folder.dir / "panel.cfg")); };
  LivePanel live(c);
  for (int build = 0; build <= 1; ++build) {
    if (build) {
      folder.rewrite_module(bytes_of(folder.module));
      const Json events = reload_events(live);
      ASSERT_EQ(events.size(), 1u) << events.dump();
      EXPECT_TRUE(events[0].contains("reload_failed")) << events.dump();
    }
    const Json s = live.state();
    ASSERT_EQ(s["gauges"].size(), 2u);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(s["gauges"][i]["failed"], "Window00/gauge0" + std::to_string(i) +
                                              " (beacon_light_switch): the module has no gauge named '" +
                                              (i ? "ANOTHER" : "OTHER") + "' (its gauge is 'KESTRIN')")
          << "build " << build;
  }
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

// A gauge's own picture holds the gauge alone, transparent where it draws
// nothing, at its own size and scaled; the page's tile of it is the window
// there, with the gauge beneath showing through.
TEST(LivePanel, AGaugesPictureIsTheGaugeAloneForEveryInstance) {
  LivePanelConfig c;
  c.gauges_dir = KESTRIN_TEST_GAUGE_DIR;
  c.load_panel = [](Panel& panel) {
    panel.add_layout(parse_panel_cfg("[Window00]\nsize_mm=300,200\n"
                                     "gauge00=standby_attitude!KESTRIN, 0, 0\n"
                                     "gauge01=stall_warning!KESTRIN, 20, 20\n"
                                     "gauge02=stall_warning!KESTRIN, 40, 20, 120\n",
                                     "alone.cfg"));
  };
  c.initial_steps = {UpdateStep{1}};
  c.workbench = std::string(KESTRIN_BIN_DIR) + "/kestrin-panel";
  LivePanel live(std::move(c));
  const auto picture = [](const std::string& png) {
    const fs::path file = scratch_path("alone.png");
    std::ofstream(file, std::ios::binary) << png;
    auto image = render::read_png(file);
    fs::remove(file);
    return image.value_or(render::Image());
  };
  struct Case {
    const char* gauge;
    int width, x, y;        // the picture's side; a point the stall light leaves black, in its picture
    int window_x, window_y; // the same point on the window, over the attitude indicator
  };
  for (const Case& k : {Case{"Window00/gauge01", 60, 30, 57, 50, 77}, Case{"Window00/gauge02", 120, 60, 117, 100, 137}}) {
    const render::Image alone = picture(live.gauge_png(k.gauge));
    ASSERT_EQ(alone.width(), k.width) << k.gauge;
    ASSERT_EQ(alone.height(), k.width) << k.gauge;
    EXPECT_EQ(render::alpha(alone.at(k.x, k.y)), 0) << k.gauge << ": nothing of the attitude beneath";
    EXPECT_EQ(render::alpha(alone.at(k.width / 2, k.width / 3)), 255) << k.gauge << ": its face";
    const render::Image tile = picture(live.tile_png(k.gauge));
    EXPECT_EQ(render::alpha(tile.at(k.x, k.y)), 255) << k.gauge << ": the tile shows the window there";
    const render::Image window = picture(live.window_png(0));
    EXPECT_EQ(tile.at(k.x, k.y), window.at(k.window_x, k.window_y)) << k.gauge;
  }
}

// The inspector serves a string's Windows-1252 text as the characters the
// picture draws, says which element drew nothing and which rectangle no click
// reaches.
TEST(LivePanel, TheInspectorSaysWhatThePictureShows) {
  LivePanelConfig c;
  c.gauges_dir = KESTRIN_FIXTURE_DIR;
  c.load_panel = [](Panel& panel) { panel.add_gauges_in_a_row({"lint_verbs_agree"}); };
  c.initial_steps = {UpdateStep{1}};
  c.workbench = std::string(KESTRIN_BIN_DIR) + "/kestrin-panel";
  LivePanel live(std::move(c));
  const Json g = live.inspect("gauge00");
  EXPECT_EQ(g["elements"][3]["text"], "\u00b0C \u00b5s \u00e9\u00e8 \u20ac\u2013");
  EXPECT_FALSE(g["elements"][2]["drawn"].get<bool>()) << "its mask picture is missing";
  EXPECT_TRUE(g["elements"][3]["drawn"].get<bool>());
  EXPECT_TRUE(g["mouse"][1]["never_reached"].is_null());
  EXPECT_EQ(g["mouse"][2]["never_reached"], "rectangle 1 covers it");
}

// The modules of a panel are tried in one child before any is loaded: one
// whose loading crashes takes down only that child, and those after it are
// tried in the next. Each that failed waits in its place with its own reason;
// the others run.
TEST(LivePanel, ModulesWhoseLoadingCrashesAtTheStartWaitAndTheOthersAroundThemRun) {
  Folder folder;
  folder.rewrite_module(fixture("broken_crash_in_constructor"));
  for (const std::string m : {"broken_crash_in_init", "broken_crash_in_constructor"}) {
    fs::copy(fs::path(KESTRIN_FIXTURE_DIR) / (m + ".so"), folder.dir / (m + ".so"));
    fs::copy(fs::path(KESTRIN_FIXTURE_DIR) / m, folder.dir / m, fs::copy_options::recursive);
  }
  LivePanelConfig c = config(folder);
  c.load_panel = [](Panel& panel) {
    panel.add_gauges_in_a_row(
        {"beacon_light_switch", "nav_light_switch", "broken_crash_in_init", "broken_crash_in_constructor"});
  };
  LivePanel live(c);
  const Json s = live.state();
  ASSERT_EQ(s["gauges"].size(), 4u) << s.dump();
  // How each gauge's module went: why it waits, or null for one that runs.
  const char* const expected[] = {
      "gauge00 (beacon_light_switch): beacon_light_switch: loading crashed (a bad memory access",
      nullptr,
      "gauge02 (broken_crash_in_init): broken_crash_in_init: ModuleInit crashed (a bad memory access",
      "gauge03 (broken_crash_in_constructor): broken_crash_in_constructor: loading crashed (a bad memory access",
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const Json& g = s["gauges"][i];
    if (!expected[i]) {
      EXPECT_TRUE(g["failed"].is_null()) << g.dump();
      EXPECT_EQ(g["loaded"], true) << g.dump();
      continue;
    }
    ASSERT_TRUE(g["failed"].is_string()) << g.dump();
    EXPECT_EQ(g["failed"].get<std::string>().rfind(expected[i], 0), 0u) << g.dump();
    EXPECT_EQ(g["failed"].get<std::string>().find('\n'), std::string::npos) << g.dump();
    EXPECT_EQ(g["loaded"], false) << g.dump();
  }
  EXPECT_EQ(switches_answer(live), std::make_pair(false, true));
}

// A reset builds the panel again from its files, each tried first: a module
// now crashing while it loads, or in ModuleInit, waits in its place while
// the rest runs, and a good file brings it in.
TEST(LivePanel, AResetWithAModuleThatCrashesLoadingKeepsItsPlaceForAGoodBuild) {
  const std::pair<const char*, const char*> cases[] = {
      {"broken_crash_in_constructor", "gauge00 (beacon_light_switch): beacon_light_switch: loading crashed ("},
      {"broken_crash_in_init", "gauge00 (beacon_light_switch): beacon_light_switch: ModuleInit crashed ("},
  };
  for (const auto& [name, reason] : cases) {
    Folder folder;
    const std::string good = bytes_of(folder.module);
    LivePanel live(two_switches(folder));
    folder.rewrite_module(fixture(name));
    live.reset();
    Json s = live.state();
    ASSERT_TRUE(s["gauges"][0]["failed"].is_string()) << name << ": " << s.dump();
    EXPECT_EQ(s["gauges"][0]["failed"].get<std::string>().rfind(reason, 0), 0u) << name << ": " << s.dump();
    EXPECT_EQ(s["gauges"][0]["loaded"], false) << name;
    EXPECT_EQ(switches_answer(live), std::make_pair(false, true)) << name;

    folder.rewrite_module(good);
    const Json events = reload_events(live);
    ASSERT_EQ(events.size(), 1u) << name << ": " << events.dump();
    EXPECT_EQ(events[0]["reload"]["gauges"], Json::array({"gauge00"})) << name << ": " << events.dump();
    EXPECT_TRUE(live.state()["gauges"][0]["failed"].is_null()) << name;
    EXPECT_EQ(switches_answer(live), std::make_pair(true, true)) << name;
  }
}

} // namespace
} // namespace kestrin::serve
