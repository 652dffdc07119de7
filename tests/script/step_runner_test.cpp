// The step runner on a real panel: each update's record comes with the steps
// run since the one before, whatever drives the panel besides goes first, and
// the final update follows a list that does not end on one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/step_runner.h"
#include "support/module_harness.h"

namespace kestrin {
namespace {

constexpr UINT32 kBeacon = 368, kBank = 80;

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
  const Case cases[] = {
      {{}, "update"},
      {{SetStep{kBeacon, 1}}, "set update"},
      {{UpdateStep{3}}, "update"},
      {{UpdateStep{1}, RenderStep{"a.png"}}, "update render update"},
      {{UpdateStep{1}, ClickStep{"", 1, 1}}, "update click update"},
  };
  for (const Case& c : cases) {
    std::vector<Step> steps = c.steps;
    add_final_update(steps);
    EXPECT_EQ(kinds(steps), c.after) << kinds(c.steps);
  }
}

} // namespace
} // namespace kestrin
