// The live page's rules for its steps, kind by kind: what is refused as it
// arrives, what the panel as it stands refuses, and what waits for the next
// update to be shown.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "script/live_step_rules.h"
#include "support/module_harness.h"

namespace kestrin {
namespace {

// Runs one table of steps past three checks: refuse_live_step judges a step alone,
// refuse_live_step_now judges it with the panel and a paused flag, and shown_by_the_next_update
// says if it waits. One panel, holding just the beacon switch, serves the whole table, since no
// row runs its step.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(LiveStepRules, EachKindAsItArrivesAndAgainstThePanel) {
  Sim sim;
  Panel panel(sim, testing::gauge_dir());
  panel.add_gauges_in_a_row({"beacon_light_switch"});
  struct Case {
    Step step;
    // Empty means accepted. The checks answer separately: an update of kMaxLiveUpdates + 1 is
    // malformed on arrival, yet the panel check accepts it while paused.
    std::optional<StepRefusal::Reason> arriving, running, paused;
    bool next_update;
  };
  using R = StepRefusal;
  const std::optional<R::Reason> ok;
  // A NaN click position or an absent gauge passes on arrival and is refused only against the
  // panel; an empty gauge name passes both.
  const Case cases[] = {
      {SetStep{80, 30}, ok, ok, ok, true},
      {NamedStep{"apu", 2}, ok, ok, ok, true},
      {UpdateStep{1}, ok, R::running, ok, false},
      {UpdateStep{kMaxLiveUpdates}, ok, R::running, ok, false},
      {UpdateStep{kMaxLiveUpdates + 1}, R::malformed, R::running, ok, false},
      {ClickStep{"beacon_light_switch", 5, 10}, ok, ok, ok, true},
      {ClickStep{"", 5, 10}, ok, ok, ok, true},
      {ClickStep{"gauge07", 5, 10}, ok, R::no_such_gauge, R::no_such_gauge, true},
      {ClickStep{"beacon_light_switch", kNaN, 10}, ok, R::malformed, R::malformed, true},
      {RenderStep{"/tmp/x.png"}, R::malformed, ok, ok, false},
  };
  // Keeps just the reason, so rows compare nothing else a refusal carries.
  auto reason = [](const std::optional<StepRefusal>& r) { return r ? std::optional(r->reason) : std::nullopt; };
  for (const Case& c : cases) {
    const std::string what(std::visit([](const auto& s) { return s.kind; }, c.step));
    EXPECT_EQ(reason(refuse_live_step(c.step)), c.arriving) << what;
    EXPECT_EQ(reason(refuse_live_step_now(c.step, panel, false)), c.running) << what << " while running";
    EXPECT_EQ(reason(refuse_live_step_now(c.step, panel, true)), c.paused) << what << " while paused";
    EXPECT_EQ(shown_by_the_next_update(c.step), c.next_update) << what;
  }
}

} // namespace
} // namespace kestrin
