// The barometric setting behind the altimeter's hot spots: key events 65883
// and 65884 step it a hundredth of an inch of mercury at a time, within 28.00
// to 31.00 inHg, and keep the millibars (token 75) and the inches (token 76)
// telling the same setting.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/key_effects.h"
#include "sim/sim.h"

namespace {

using kestrin::apply_key_event;
using kestrin::Sim;

constexpr UINT32 kMillibars = 75, kInches = 76;
constexpr UINT32 kUp = 65883, kDown = 65884;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Sim with_setting(double millibars, double inches) {
  Sim sim;
  sim.set_token(kMillibars, millibars);
  sim.set_token(kInches, inches);
  return sim;
}

TEST(BaroSetting, EachEventStepsAHundredthOfAnInchAndTheMillibarsFollow) {
  struct Case {
    double millibars, inches; // before
    UINT32 event;
    double inches_after;
    double millibars_after; // to 0.01 mb: 1 inHg is 33.8639 mb
  };
  const Case cases[] = {
      {1013.25, 29.92, kUp, 29.93, 1013.55},
      {1013.25, 29.92, kDown, 29.91, 1012.87},
      {1015.92, 30.00, kUp, 30.01, 1016.26},
      {948.19, 28.01, kDown, 28.00, 948.19},
      {1049.78, 30.99, kUp, 31.00, 1049.78},
      // Inches are the setting: where the two disagree, the millibars are put right.
      {1000.0, 30.00, kUp, 30.01, 1016.26},
      // Where only the millibars are known, the step starts from them.
      {1013.25, 0.0, kUp, 29.93, 1013.55},
      {1013.25, kNaN, kDown, 29.91, 1012.87},
      {1013.25, -29.92, kDown, 29.91, 1012.87},
      // A sim with no setting yet starts from the standard 29.92.
      {0.0, 0.0, kUp, 29.93, 1013.55},
      {kNaN, kNaN, kDown, 29.91, 1012.87},
      // A setting beyond the knob's range comes back to its nearest end.
      {1100.6, 32.50, kUp, 31.00, 1049.78},
      {1100.6, 32.50, kDown, 31.00, 1049.78},
      {677.3, 20.00, kDown, 28.00, 948.19},
      {0.0, 1e300, kDown, 31.00, 1049.78},
      {0.0, std::numeric_limits<double>::infinity(), kUp, 29.93, 1013.55},
  };
  for (const Case& c : cases) {
    Sim sim = with_setting(c.millibars, c.inches);
    apply_key_event(sim, c.event);
    SCOPED_TRACE(std::to_string(c.inches) + " inHg, " + std::to_string(c.millibars) + " mb, event " + std::to_string(c.event));
    EXPECT_DOUBLE_EQ(sim.token(kInches), c.inches_after);
    EXPECT_NEAR(sim.token(kMillibars), c.millibars_after, 0.005);
  }
}

TEST(BaroSetting, StepsDoNotDrift) {
  Sim sim = with_setting(982.05, 29.00);
  for (int i = 0; i < 100; ++i) apply_key_event(sim, kUp);
  EXPECT_EQ(sim.token(kInches), 30.00) << "exactly: the setting is counted in hundredths";
  for (int i = 0; i < 37; ++i) apply_key_event(sim, kDown);
  EXPECT_EQ(sim.token(kInches), 29.63);
  EXPECT_NEAR(sim.token(kMillibars), 1003.39, 0.005);
}

TEST(BaroSetting, AtEitherEndTheSettingHolds) {
  struct Case {
    double inches;
    UINT32 event;
    double millibars;
  };
  for (const Case& c : {Case{31.00, kUp, 1049.78}, Case{28.00, kDown, 948.19}}) {
    Sim sim = with_setting(0.0, c.inches);
    // The inches hold; the millibars, unknown until now, are put right and reported.
    const auto first = apply_key_event(sim, c.event);
    ASSERT_EQ(first.size(), 1u) << "event " << c.event;
    EXPECT_EQ(first[0].first, kMillibars);
    EXPECT_EQ(sim.token(kInches), c.inches);
    EXPECT_NEAR(sim.token(kMillibars), c.millibars, 0.005);
    // With both tokens at the end, another step changes and reports nothing.
    EXPECT_TRUE(apply_key_event(sim, c.event).empty()) << "event " << c.event;
    EXPECT_EQ(sim.token(kInches), c.inches);
  }
}

TEST(BaroSetting, AStepReportsBothTokensAndTouchesNothingElse) {
  Sim sim = with_setting(1013.25, 29.92);
  sim.set_token(11, 1.0);
  sim.set_token(74, 5000.0);
  const auto changes = apply_key_event(sim, kUp);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].first, kMillibars);
  EXPECT_EQ(changes[0].second, sim.token(kMillibars));
  EXPECT_EQ(changes[1].first, kInches);
  EXPECT_EQ(changes[1].second, 29.93);
  EXPECT_EQ(sim.token(11), 1.0);
  EXPECT_EQ(sim.token(74), 5000.0);

  // The switches' events leave the setting alone.
  apply_key_event(sim, 65560);
  EXPECT_EQ(sim.token(kInches), 29.93);
}

TEST(BaroSetting, QueuedEventsApplyInOrderAtTheNextUpdate) {
  Sim sim = with_setting(1013.25, 29.92);
  sim.queue_key_event(kUp, 0);
  sim.queue_key_event(kUp, 0);
  sim.queue_key_event(kDown, 0);
  EXPECT_EQ(sim.token(kInches), 29.92) << "nothing happens until the events are applied";
  const auto applied = sim.apply_queued_events();
  ASSERT_EQ(applied.size(), 3u);
  EXPECT_EQ(applied[0].changes.back().second, 29.93);
  EXPECT_EQ(applied[1].changes.back().second, 29.94);
  EXPECT_EQ(applied[2].changes.back().second, 29.93);
  EXPECT_EQ(sim.token(kInches), 29.93);
}

} // namespace
