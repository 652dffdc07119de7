// Recording what the author does to a live panel: kept at the update that
// shows it, a held value kept again before it changes, a named variable sent
// after a click kept after it, what the gauges did in return not kept; and
// the recording flown on a fresh panel does what the live one did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/step_runner.h"
#include "script/timeline.h"
#include "script/timeline_recorder.h"
#include "sim/token_names.h"
#include "support/module_harness.h"

namespace kestrin {
namespace {

constexpr UINT32 kBeacon = 368, kBank = 80;

// A live panel as the page drives it: steps sent between updates, each recorded as it is sent.
struct LiveSession {
  Sim sim;
  Panel panel{sim, testing::gauge_dir()};
  std::optional<TimelineRecorder> recorder;
  std::vector<std::string> shown; // per update: the beacon and the key events applied

  LiveSession() { panel.add_gauges_in_a_row({"beacon_light_switch"}); }
  void send(const Step& step) {
    if (recorder) recorder->record(step, panel.update_count());
    run_steps(panel, {&step, 1}, {.after_update = [this](const UpdateRecord& r, auto, auto&, int) { note(r); }});
  }
  void note(const UpdateRecord& r) {
    std::string line = "beacon " + std::to_string(static_cast<int>(sim.token(kBeacon)));
    for (const AppliedEvent& a : r.applied) line += " " + std::string(key_event_name(a.event));
    shown.push_back(line);
  }
};

TEST(TimelineRecorder, KeepsWhatWasSentAtTheUpdateThatShowsIt) {
  Sim sim;
  sim.set_token(kBank, 0);
  sim.own_named("apu", 1);
  TimelineRecorder recorder(sim, 10, 18); // after update 10
  recorder.record(SetStep{kBank, 5},
                  10); // shown by update 11: the recording's update 0
  recorder.record(SetStep{kBank, 7},
                  14); // held at 5 through update 3, then 7 at update 4
  recorder.record(ClickStep{"beacon", 5, 10}, 14);
  recorder.record(NamedStep{"apu", 2},
                  14);                      // after the click: a moment of its own at the same time
  recorder.record(UpdateStep{3}, 14);       // updates count themselves
  recorder.record(SetStep{kBank, 7}, 15);   // no change, nothing kept
  const Timeline t = recorder.timeline(20); // stopped after update 20: it flies through update 9
  EXPECT_EQ(t.rate, 18);
  EXPECT_EQ(t.moments(), 5u);
  EXPECT_EQ(t.duration(), 9 / 18.0) << "the last update shown while recording";
  const auto& bank = t.series().at(kBank);
  EXPECT_EQ(bank, (std::vector<std::pair<double, double>>{{0, 5}, {3 / 18.0, 5}, {4 / 18.0, 7}}))
      << "sent before the first update, over the state it started from; held until just before it changes";
  EXPECT_FALSE(t.series().count(1)) << "the tick counter is the panel's own";
  ASSERT_EQ(t.actions().size(), 3u);
  EXPECT_EQ(t.actions()[0].t, 0);
  EXPECT_EQ(t.actions()[0].named.at("apu"), 1) << "the named variables as they stood";
  EXPECT_EQ(t.actions()[1].t, 4 / 18.0);
  EXPECT_EQ(t.actions()[1].clicks.size(), 1u);
  EXPECT_TRUE(t.actions()[1].named.empty());
  EXPECT_EQ(t.actions()[2].t, 4 / 18.0);
  EXPECT_EQ(t.actions()[2].named.at("apu"), 2) << "after the click: a moment of its own at the same time";
}

TEST(TimelineRecorder, TheRecordingFlownOnAFreshPanelDoesWhatTheLivePanelDid) {
  LiveSession live;
  live.send(UpdateStep{1});
  live.shown.clear();
  live.recorder.emplace(live.sim, live.panel.update_count(), 18);
  live.send(SetStep{kBank, 10});
  live.send(UpdateStep{1});
  live.send(ClickStep{"beacon_light_switch", 5, 10});
  live.send(UpdateStep{2});
  live.send(NamedStep{"apu", 2});
  live.send(ClickStep{"beacon_light_switch", 5, 10});
  live.send(NamedStep{"apu", 0});
  live.send(UpdateStep{2});
  const Timeline recorded = parse_timeline(timeline_json(live.recorder->timeline(live.panel.update_count())));

  LiveSession replay;
  const auto steps = timeline_steps(recorded, 18);
  run_steps(replay.panel, steps, {.after_update = [&](const UpdateRecord& r, auto, auto&, int) { replay.note(r); }});
  EXPECT_EQ(replay.shown, live.shown);
  EXPECT_EQ(live.shown, (std::vector<std::string>{"beacon 0", "beacon 1 toggle_beacon_lights", "beacon 1",
                                                  "beacon 0 toggle_beacon_lights", "beacon 0"}));
  EXPECT_EQ(replay.sim.named_value("apu"), 0);
  EXPECT_EQ(replay.sim.token(kBank), 10);
}

TEST(TimelineRecorder, ARecordingStopsKeepingWhereATimelineCouldHoldNoMore) {
  Sim sim;
  TimelineRecorder recorder(sim, 0, 18);
  // A bank angle that changes every update, past what a timeline may hold.
  int update = 0;
  while (recorder.full().empty() && update < 600000)
    recorder.record(SetStep{kBank, static_cast<double>(update % 7)}, update++);
  EXPECT_NE(recorder.full().find("500000 values, the most a timeline may"), std::string::npos) << recorder.full();
  const Timeline t = recorder.timeline(update + 100);
  EXPECT_LE(t.series().at(kBank).size(), kMostTimelineValues);
  EXPECT_EQ(t.duration(), (update - 2) / 18.0) << "it ends where it filled";
}

} // namespace
} // namespace kestrin
