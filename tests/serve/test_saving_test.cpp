// A recording on the live panel and "Save as test": what the page sends is
// kept at the update that shows it and replays through the mouse dispatch;
// a recording saved as a test is a folder kestrin-panel test passes as it is,
// written only under a plain name, only into the tests folder, never over a
// test already there.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "serve/live_panel.h"
#include "serve/request.h"
#include "serve/test_saving.h"
#include "support/scratch_path.h"
#include "support/workbench_command.h"

namespace kestrin::serve {
namespace {

namespace fs = std::filesystem;

// The order in the row fixes the names the clicks use: gauge00 is the beacon switch and gauge01
// the nav light switch.
LivePanelConfig two_switches() {
  LivePanelConfig c;
  c.gauges_dir = KESTRIN_TEST_GAUGE_DIR;
  c.load_panel = [](Panel& panel) { panel.add_gauges_in_a_row({"beacon_light_switch", "nav_light_switch"}); };
  c.initial_steps = {UpdateStep{1}};
  return c;
}

double token(const LivePanel& live, const char* name) { return live.state()["variables"][name]["value"].get<double>(); }

Controls recording(bool on) {
  Controls c;
  c.recording = on;
  return c;
}

// The beacon clicked on, the nav lights on, the beacon off, an update apart each; then a few updates more.
Timeline record_switch_clicks(LivePanel& live) {
  // Recording starts before the first click, and each click gets an update of its own, so the
  // three fall on separate updates at 0, 1/18 and 2/18 of a second.
  live.control(recording(true));
  for (const char* gauge : {"gauge00", "gauge01", "gauge00"}) {
    live.apply({ClickStep{gauge, 5, 10}});
    live.update_now();
  }
  // This update carries no click, so the recording runs on to 3/18, past its last action.
  live.update_now();
  live.control(recording(false));
  return *live.recording();
}

TEST(Recording, ClicksAreKeptAtTheUpdateThatShowsThemAndReplayThroughTheMouseDispatch) {
  LivePanel live(two_switches());
  // An update before recording begins shows that recorded times count from the start of the
  // recording, not from that of the panel.
  live.update_now();
  const Timeline recorded = record_switch_clicks(live);
  // Two clicks bring the beacon back to off, while a single one leaves the nav lights on.
  EXPECT_EQ(token(live, "beacon_lights"), 0);
  EXPECT_EQ(token(live, "nav_lights"), 1);
  ASSERT_EQ(recorded.actions().size(), 3u) << "a click an update";
  EXPECT_EQ(recorded.actions()[0].t, 0) << "sent after the recording began, shown by its first update";
  EXPECT_TRUE(recorded.actions()[0].named.count("apu")) << "with the named variables as they stood";
  EXPECT_EQ(recorded.actions()[0].clicks.at(0).gauge, "gauge00");
  // Compared exactly, so a recorded time has to equal its update number divided by 18, without
  // drift from adding up steps.
  EXPECT_EQ(recorded.actions()[1].t, 1 / 18.0);
  EXPECT_EQ(recorded.actions()[1].clicks.at(0).gauge, "gauge01");
  EXPECT_EQ(recorded.actions()[2].t, 2 / 18.0);
  EXPECT_EQ(recorded.duration(), 3 / 18.0) << "the last update shown while recording";
  EXPECT_FALSE(recorded.series().count(368)) << "the beacon's changes are the key events', not kept";

  // Played on the live panel from lights off: the gauges click themselves on and off again.
  live.apply({SetStep{368, 0}, SetStep{619, 0}});
  // Going through the JSON text and back makes the replay depend on what a saved timeline keeps,
  // not on the object in memory.
  live.play_timeline(parse_timeline(timeline_json(recorded)));
  // The recording spans four updates, so six ticks leave some to spare.
  for (int i = 0; i < 6; ++i) live.tick();
  EXPECT_EQ(token(live, "beacon_lights"), 0);
  EXPECT_EQ(token(live, "nav_lights"), 1);
}

// Gives each test a scratch folder named after it, with an empty tests folder inside, and a
// TestPlace pointing there. Whatever an earlier run left is cleared before the test, and the
// folder is removed after it.
class SaveAsTest : public ::testing::Test {
protected:
  fs::path dir = scratch_path(std::string("saving-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  TestPlace place;
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir / "tests");
    place = {dir / "tests",
             KESTRIN_TEST_GAUGE_DIR,
             true,
             std::nullopt,
             {"beacon_light_switch", "nav_light_switch"},
             std::string(KESTRIN_BIN_DIR) + "/kestrin-panel"};
  }
  void TearDown() override { fs::remove_all(dir); }
};

// Saving reports its end through poll(), so this asks every 20 ms for up to 60 seconds. After that
// it returns JSON null, which has no "test_saved" key and so fails the caller's check instead of
// hanging.
Json saved(TestSaving& saving) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    if (auto event = saving.poll()) return *event;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

TEST_F(SaveAsTest, ARecordingSavedAsATestPassesAsItIs) {
  LivePanel live(two_switches());
  const Timeline recorded = record_switch_clicks(live);
  TestSaving saving(place, "switch_clicks", recorded);
  const Json event = saved(saving);
  // Stops the test here if saving failed, since the lines below read that key and the folder it
  // stands for.
  ASSERT_TRUE(event.contains("test_saved")) << event.dump();
  const fs::path folder = dir / "tests" / "switch_clicks";
  EXPECT_EQ(event["test_saved"]["command"],
            "kestrin-panel test " + folder.generic_string() + " --gauges " KESTRIN_TEST_GAUGE_DIR);
  for (const char* file : {"scenario.json", "flight.timeline.json", "settings.json", "expect/trace.jsonl", "expect/end.png"})
    EXPECT_TRUE(fs::exists(folder / file)) << file;
  // Runs the saved folder through the workbench command, so it has to pass from its files alone,
  // without the live panel's state.
  const testing::CommandResult run =
      testing::run_workbench("test " + folder.string() + " --gauges " + KESTRIN_TEST_GAUGE_DIR);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("switch_clicks: pass"), std::string::npos) << run.output;
}

TEST_F(SaveAsTest, OnlyAPlainNameOfANewFolderInTheTestsFolderIsWritten) {
  LivePanel live(two_switches());
  const Timeline recorded = record_switch_clicks(live);
  fs::create_directories(dir / "tests" / "taken");
  // The link leads to the parent of the tests folder, so writing through it would leave
  // scenario.json in dir, which is looked for below.
  fs::create_directory_symlink(dir, dir / "tests" / "linked");
  struct Case {
    const char* name;
    int status;
  };
  // A name that is not plain gives 400 and one already present gives 409, a link included. The
  // backslash and the colon are refused even where the file system would accept them.
  const Case cases[] = {
      {"../outside", 400}, {"a/b", 400},    {"", 400},     {".hidden", 400}, {"name with spaces", 400},
      {"taken", 409},      {"linked", 409}, {"x\\y", 400}, {"C:", 400},
  };
  for (const Case& c : cases) {
    try {
      // The constructor itself must throw; a refusal does not wait for poll().
      TestSaving saving(place, c.name, recorded);
      ADD_FAILURE() << "'" << c.name << "' was taken";
    } catch (const RequestError& e) {
      EXPECT_EQ(e.status(), c.status) << c.name << ": " << e.what();
    }
  }
  EXPECT_TRUE(fs::is_empty(dir / "tests" / "taken")) << "a test already there is left alone";
  EXPECT_FALSE(fs::exists(dir / "outside"));
  EXPECT_FALSE(fs::exists(dir / "scenario.json")) << "nothing written through the link";
  // Changed only after the name cases, which need the good folder. Here the name is fine and the
  // place is at fault, so the status is 500 rather than 400.
  place.folder = dir / "no such folder";
  try {
    TestSaving saving(place, "fine", recorded);
    ADD_FAILURE() << "a tests folder that is not there was written";
  } catch (const RequestError& e) {
    EXPECT_EQ(e.status(), 500);
  }
}

} // namespace
} // namespace kestrin::serve
