// The sim's engine start model behind the starter and start-end key events.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/engine_start_model.h"
#include "sim/key_effects.h"
#include "sim/sim.h"

namespace {

using namespace kestrin;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Checks the two step functions alone, without a Sim. Both start from the same before value in
// each row; the start-end result does not follow on from the starter's.
TEST(EngineStartModel, StarterCranksUpToItsLimitAndStartEndSettlesACrankingEngine) {
  struct Case {
    double before;
    double after_starter;
    double after_start_end;
  };
  // A starter step adds 2.5 but stops at 25, so 24 gives 25 and not 26.5. Values already above the
  // limit, 60 and 80, are not pulled down to it. The numbers are exact in binary, which lets the
  // test compare doubles with plain equality.
  const Case cases[] = {
      {0.0, 2.5, 0.0},    // at rest: start end leaves it
      {2.5, 5.0, 60.0},   // cranking: start end lights it
      {20.0, 22.5, 60.0}, // the step that passes the buttons' threshold
      {24.0, 25.0, 60.0}, // the starter alone gets no further than 25
      {25.0, 25.0, 60.0},
      {60.0, 60.0, 60.0}, // running
      {80.0, 80.0, 80.0},
      {-5.0, -2.5, -5.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine_start::after_starter(c.before), c.after_starter) << c.before;
    EXPECT_EQ(engine_start::after_start_end(c.before), c.after_start_end) << c.before;
  }
  // NaN never equals itself, so these two cannot be rows of the table above.
  EXPECT_TRUE(std::isnan(engine_start::after_starter(kNaN)));
  EXPECT_TRUE(std::isnan(engine_start::after_start_end(kNaN)));
}

TEST(EngineStartModel, EachEventMovesItsOwnEnginesStartProgress) {
  struct Case {
    UINT32 event;
    UINT32 token, other;
    double from, to;
  };
  // Starting from 10 puts the engine in the cranking range, where both sorts of event have a
  // visible effect: 12.5 from the starter, 60 from start end.
  const Case cases[] = {
      {66300, 625, 644, 10.0, 12.5},
      {66301, 644, 625, 10.0, 12.5},
      {65927, 625, 644, 10.0, 60.0},
      {65933, 644, 625, 10.0, 60.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    Sim sim;
    // Both engines start at the same value, so an event that moved the wrong one, or both, would
    // be caught by the last check.
    sim.set_token(625, c.from);
    sim.set_token(644, c.from);
    sim.queue_key_event(c.event, 0);
    const auto applied = sim.apply_queued_events();
    ASSERT_EQ(applied.size(), 1u);
    ASSERT_EQ(applied[0].changes.size(), 1u);
    EXPECT_EQ(applied[0].changes[0], (std::pair<UINT32, double>{c.token, c.to}));
    EXPECT_EQ(sim.token(c.token), c.to);
    EXPECT_EQ(sim.token(c.other), c.from);
  }
}

// Covers a settled engine, where 60 stays 60, and a NaN progress. As NaN differs from itself, a
// bare before-and-after inequality would report a change there on every event.
TEST(EngineStartModel, AnEventThatChangesNothingReportsNoChange) {
  Sim sim;
  sim.set_token(625, 60.0);
  sim.queue_key_event(65927, 0);
  sim.set_token(644, kNaN);
  sim.queue_key_event(66301, 0);
  for (const AppliedEvent& a : sim.apply_queued_events()) EXPECT_TRUE(a.changes.empty()) << a.event;
}

} // namespace
