// The step runner on a real panel: each update's record comes with the steps
// run since the one before, whatever drives the panel besides goes first, the
// final update follows a list that does not end on one, and a timeline is
// flown there, its clicks through the mouse dispatch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/step_runner.h"
#include "script/timeline.h"
#include "support/module_harness.h"

namespace kestrin {
namespace {

// Drives real panels with run_steps and collects what its callbacks report, so each test can
// compare whole sequences of steps, token values and pictures afterwards. Lists are reduced to a
// line of step kinds by kinds(), which makes order and grouping visible in one string. The final
// update is tested on plain lists through add_final_update, without a panel.
constexpr UINT32 kBeacon = 368, kBank = 80;

// Joins the kinds with single spaces, so an empty list gives "" and the order of steps counts in a
// comparison.
std::string kinds(const std::vector<Step>& steps) {
  std::string text;
  for (const Step& s : steps)
    text += std::string(text.empty() ? "" : " ") + std::string(std::visit([](const auto& k) { return k.kind; }, s));
  return text;
}

TEST(StepRunner, EachUpdateComesWithTheStepsSinceTheLast) {
  Sim sim;
  Panel panel(sim, testing::gauge_dir());
  panel.add_gauges_in_a_row({"beacon_light_switch"});
  // Two update steps make three updates, as UpdateStep{2} reports twice: set and named belong to
  // its first, nothing to its second, click and render to the last.
  const std::vector<Step> steps = {SetStep{kBank, 0},   NamedStep{"apu", 2},
                                   UpdateStep{2},       ClickStep{"beacon_light_switch", 5, 10},
                                   RenderStep{"x.png"}, UpdateStep{1}};
  struct Seen {
    std::string before;
    int count, index;
    double beacon;
  };
  std::vector<Seen> seen;
  std::vector<std::string> rendered;
  int flights = 0;
  run_steps(panel, steps,
            {.render_step = [&](const RenderStep& r) { rendered.push_back(r.path.string()); },
             .before_update = [&] { ++flights; },
             .after_update =
                 [&](const UpdateRecord&, std::span<const Step> before, const UpdateStep& u, int index) {
                   // The beacon is read inside the callback, since a read after the run would show
                   // only its final value.
                   seen.push_back({kinds({before.begin(), before.end()}), u.count, index, sim.token(kBeacon)});
                 }});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].before, "set named");
  EXPECT_EQ(seen[1].before, "") << "the second update of a step has none before it";
  EXPECT_EQ(seen[2].before, "click render");
  EXPECT_EQ(seen[1].count, 2);
  EXPECT_EQ(seen[1].index, 2);
  EXPECT_EQ(seen[2].beacon, 1.0) << "the click's key event applied at the update after it";
  EXPECT_EQ(flights, 3) << "once before every update";
  EXPECT_EQ(rendered, std::vector<std::string>{"x.png"});
  EXPECT_EQ(sim.named_value("apu").value_or(-1), 2);
}

TEST(StepRunner, AListThatDoesNotEndOnAnUpdateGetsOne) {
  struct Case {
    std::vector<Step> steps;
    const char* after;
  };
  // A trailing picture or click still gets an update after it, while a trailing timeline gets none
  // and an empty list becomes a single update.
  const Case cases[] = {
      {{}, "update"},
      {{SetStep{kBeacon, 1}}, "set update"},
      {{UpdateStep{3}}, "update"},
      {{UpdateStep{1}, RenderStep{"a.png"}}, "update render update"},
      {{UpdateStep{1}, ClickStep{"", 1, 1}}, "update click update"},
      {{UpdateStep{1}, ExpectPictureStep{"end"}}, "update expect_picture update"},
      {{TimelineStep{"f.json", "f.json"}}, "timeline"},
  };
  for (const Case& c : cases) {
    // add_final_update changes the list it is given, so it works on a copy and the const case
    // stays as the failure label.
    std::vector<Step> steps = c.steps;
    add_final_update(steps);
    EXPECT_EQ(kinds(steps), c.after) << kinds(c.steps);
  }
}

TEST(StepRunner, ATimelineClicksTheSwitchAndItsHeldStateDoesNotUndoTheKeyEvent) {
  Sim sim;
  Panel panel(sim, testing::gauge_dir());
  panel.add_gauges_in_a_row({"beacon_light_switch"});
  // The beacon held off from the start; a click on the lever at the second update.
  TimelineStep flight{"flight.json", "flight.json"};
  // At 4 updates a second the moments from 0 to 1 s make five updates, at 0, 0.25, 0.5, 0.75 and 1
  // s. Bank glides 0, 2, 4, 6, 8, so each has a set; the beacon is set only at the first, which
  // leaves the click's change standing.
  flight.timeline = std::make_shared<const Timeline>(parse_timeline(R"({"rate": 4, "timeline": [
      {"t": 0, "set": {"beacon_lights": 0, "bank": 0}},
      {"t": 0.25, "clicks": [{"gauge": "beacon_light_switch", "x": 5, "y": 10}]},
      {"t": 1, "set": {"bank": 8}}]})"));
  std::vector<std::string> before;
  std::vector<double> beacon;
  std::vector<std::string> pictures;
  const std::vector<Step> steps = {flight, ExpectPictureStep{"end"}};
  // The timeline's own rate of 4 wins over the timeline_rate of 18 passed here, which would give
  // 19 updates instead of five.
  run_steps(panel, steps,
            {.expect_picture = [&](const ExpectPictureStep& p) { pictures.push_back(p.name); },
             .after_update =
                 [&](const UpdateRecord& r, std::span<const Step> b, const UpdateStep&, int) {
                   before.push_back(kinds({b.begin(), b.end()}));
                   beacon.push_back(sim.token(kBeacon));
                   if (r.update == 2) {
                     // A failed ASSERT here leaves only the lambda, not the test; it keeps
                     // clicks[0] from being read on an empty list.
                     ASSERT_EQ(r.clicks.size(), 1u);
                     EXPECT_GE(r.clicks[0].rect, 0) << "the click reached the lever's mouse rectangle";
                   }
                 },
             .timeline_rate = 18});
  EXPECT_EQ(before, (std::vector<std::string>{"timeline set set", "set click", "set", "set", "set"}))
      << "flown at its own 4 updates a second, the timeline echoed before its first update, bank gliding";
  EXPECT_EQ(beacon, (std::vector<double>{0, 1, 1, 1, 1})) << "on from the update the click came before, and staying on";
  EXPECT_EQ(pictures, std::vector<std::string>{"end"});
}

TEST(StepRunner, ATimelineThatWasNotReadIsAnError) {
  Sim sim;
  Panel panel(sim, testing::gauge_dir());
  // Only the two names are given and the timeline pointer stays unset; run_steps throws rather
  // than reading the file itself.
  const std::vector<Step> steps = {TimelineStep{"flight.json", "flight.json"}};
  EXPECT_THROW(run_steps(panel, steps), std::runtime_error);
}

} // namespace
} // namespace kestrin
