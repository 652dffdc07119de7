// The delayed event gauge: key event 65595 at the pre-update whose tick
// counter equals the deadline, 360 ticks after the last update at which the
// four arming conditions held; and the seven stage routines of its header.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "support/module_harness.h"

namespace {

using kestrin::testing::ModuleHarness;

constexpr UINT32 kDelayedEvent = 65595;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The defaults meet all four conditions: the flag is exactly 1, the airspeed is above 90 and both
// others are above 0. A test can therefore spoil one field at a time.
struct Conditions {
  double flag = 1.0, airspeed = 91.0, a = 1.0, b = 1.0; // tokens 60, 61, 320, 321
};
const Conditions kHold{};
// Differs from kHold in the flag alone, which is enough to stop the arming while the tick counter
// runs on.
const Conditions kFail{0.0, 91.0, 1.0, 1.0};

class DelayedEvent : public ::testing::Test {
protected:
  // Held by pointer so that a test can swap in a new module halfway, with its deadline at 0 and
  // its first draw still to come.
  std::unique_ptr<ModuleHarness> module_;
  ModuleHarness& gauge() { return *module_; }

  void SetUp() override { fresh_module(); }
  // A module of its own, installed and, unless told otherwise, past its first draw.
  void fresh_module(bool drawn = true) {
    module_ = std::make_unique<ModuleHarness>("delayed_event");
    gauge().install();
    // Uses up the first-draw reset now. Otherwise a draw later in the test would put the deadline
    // back to 0.
    if (drawn) gauge().service(10);
  }
  // One pre-update at a tick counter reading; true if it sent the key event.
  bool pre_update(double tick, const Conditions& c = kFail) {
    // Replaces the whole token map, so nothing remains from the previous pre-update. Token 1 is
    // the tick counter.
    gauge().services.tokens = {{60, c.flag}, {61, c.airspeed}, {320, c.a}, {321, c.b}, {1, tick}};
    // Clears the calls first, so the events read below belong to this pre-update.
    gauge().services.clear();
    gauge().service(6);
    const auto events = gauge().services.key_events();
    for (const auto& call : gauge().services.calls_named("trigger_key_event")) EXPECT_EQ(call.value, 0u);
    EXPECT_LE(events.size(), 1u);
    return !events.empty() && events[0] == kDelayedEvent;
  }
  // The ticks in [from, to] at which the event went out, one pre-update per tick, conditions failing.
  std::vector<double> fired_between(double from, double to, double step = 1.0) {
    std::vector<double> fired;
    // The match is by equality, so t must land exactly on the deadline. Steps of 1 and 0.25 are
    // exact in binary; a step such as 0.1 would drift past it.
    for (double t = from; t <= to; t += step)
      if (pre_update(t)) fired.push_back(t);
    return fired;
  }
};

TEST_F(DelayedEvent, ArmsOnlyWhileAllFourConditionsHold) {
  struct Case {
    const char* what;
    Conditions c;
    bool arms;
  };
  // clang-format off
  const Case cases[] = {
    {"all four hold",             {1.0,   91.0,    1.0,     1.0},    true},
    {"token 60 at 0.999",         {0.999, 91.0,    1.0,     1.0},    false},
    {"token 60 at 2",             {2.0,   91.0,    1.0,     1.0},    false},
    {"token 60 not a number",     {kNaN,  91.0,    1.0,     1.0},    false},
    {"token 61 exactly 90",       {1.0,   90.0,    1.0,     1.0},    false},
    {"token 61 just above 90",    {1.0,   90.00001,1.0,     1.0},    true},
    {"token 61 not a number",     {1.0,   kNaN,    1.0,     1.0},    false},
    {"token 320 exactly 0",       {1.0,   91.0,    0.0,     1.0},    false},
    {"token 320 negative",        {1.0,   91.0,   -1.0,     1.0},    false},
    {"token 320 tiny",            {1.0,   91.0,    1e-300,  1.0},    true},
    {"token 321 exactly 0",       {1.0,   91.0,    1.0,     0.0},    false},
    {"token 321 not a number",    {1.0,   91.0,    1.0,     kNaN},   false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_module();
    EXPECT_FALSE(pre_update(1000.0, c.c));
    // Arming at 1000 sets the deadline to 1360. In the rows that do not arm it stays 0, which no
    // tick from 1001 to 1400 equals.
    EXPECT_EQ(fired_between(1001.0, 1400.0), c.arms ? std::vector<double>{1360.0} : std::vector<double>{});
  }
}

TEST_F(DelayedEvent, FiresAtTheTick360AfterTheLastArmingAndNeverAgain) {
  // Each armed pre-update moves the deadline to 360 ticks ahead of the current one, so it cannot
  // be met while the conditions hold. The last one, at 1000, leaves 1360.
  for (double t = 900.0; t <= 1000.0; t += 1.0) EXPECT_FALSE(pre_update(t, kHold)) << "while armed, at " << t;
  EXPECT_EQ(fired_between(1001.0, 3000.0), std::vector<double>{1360.0});
}

TEST_F(DelayedEvent, FractionalTickAtTheLastArmingIsTruncatedAfterAdding360) {
  // 1000.999 + 360 = 1360.999 is cut to 1360, not rounded to 1361. The quarter steps below also
  // show that 1360.25 does not match.
  for (double last : {1000.0, 1000.25, 1000.5, 1000.999}) {
    SCOPED_TRACE(last);
    fresh_module();
    pre_update(last, kHold);
    EXPECT_EQ(fired_between(1359.5, 1361.0, 0.25), std::vector<double>{1360.0});
  }
}

TEST_F(DelayedEvent, TheTestIsForEqualityNotForPassing) {
  pre_update(1000.0, kHold);
  EXPECT_FALSE(pre_update(1359.0));
  // The counter jumped from 1359 to 1361 and the deadline 1360 was never seen, so the event of
  // this arming is lost.
  EXPECT_FALSE(pre_update(1361.0));
  EXPECT_EQ(fired_between(1362.0, 3000.0), std::vector<double>{}) << "the tick counter has moved past 1360";
}

TEST_F(DelayedEvent, WithTheDeadlineStillZeroATickCounterOfZeroFires) {
  EXPECT_TRUE(pre_update(0.0));
  // Negative zero equals zero, so this fires as well. It also shows that sending the event does
  // not clear the deadline: the same reading fires again.
  EXPECT_TRUE(pre_update(-0.0));
  EXPECT_FALSE(pre_update(0.5));
  EXPECT_FALSE(pre_update(1.0));
}

TEST_F(DelayedEvent, ArmingComesBeforeFiring) {
  pre_update(1000.0, kHold);
  // The conditions hold at the very tick of the deadline. Arming runs first and gives 1360 + 360 =
  // 1720, so the comparison with 1360 fails.
  EXPECT_FALSE(pre_update(1360.0, kHold)) << "the deadline moved on to 1720 first";
  EXPECT_EQ(fired_between(1361.0, 2000.0), std::vector<double>{1720.0});
}

TEST_F(DelayedEvent, OncePerArmingEpisode) {
  pre_update(1000.0, kHold);
  EXPECT_FALSE(pre_update(1200.0));
  // The deadline goes from 1360 to 1300 + 360 = 1660, and the event for the first arming is never
  // sent.
  pre_update(1300.0, kHold); // holding again before the event puts it off
  EXPECT_EQ(fired_between(1301.0, 2000.0), std::vector<double>{1660.0});
  pre_update(2000.0, kHold);
  EXPECT_EQ(fired_between(2001.0, 3000.0), std::vector<double>{2360.0});
}

TEST_F(DelayedEvent, FirstDrawResetsTheDeadlineOnce) {
  fresh_module(false);
  pre_update(1000.0, kHold); // before the first draw
  gauge().service(10);
  // The draw threw away the deadline of 1360 set before it, so this tick passes without an event.
  EXPECT_FALSE(pre_update(1360.0));
  EXPECT_TRUE(pre_update(0.0)) << "the deadline is 0 again";
  pre_update(1000.0, kHold);
  gauge().service(10); // a later draw changes nothing
  EXPECT_TRUE(pre_update(1360.0));
}

TEST_F(DelayedEvent, OtherServiceIdsChangeNothing) {
  pre_update(1000.0, kHold);
  gauge().services.clear();
  // 6 and 10 are left out because they are the two ids that do work here: the pre-update and the
  // first-draw reset.
  for (SINT32 id : {0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 255, -1}) gauge().service(id);
  EXPECT_TRUE(gauge().services.calls.empty());
  EXPECT_EQ(fired_between(1001.0, 1400.0), std::vector<double>{1360.0});
}

TEST_F(DelayedEvent, RefreshesItsFiveVariablesInOrder) {
  pre_update(5.0);
  std::vector<UINT32> tokens;
  // The four conditions come first and the tick counter last, in the order of the gauge's table.
  for (const auto& c : gauge().services.calls_named("lookup_var")) tokens.push_back(c.token);
  EXPECT_EQ(tokens, (std::vector<UINT32>{60, 61, 320, 321, 1}));
}

// A tick counter whose deadline has no 32-bit integer saturates at the
// nearest bound (NaN gives 0) instead of leaving the conversion undefined.
TEST_F(DelayedEvent, DeadlineBeyondThe32BitRangeSaturates) {
  struct Case {
    double armed_at;
    double fires_at;
  };
  // 2147483288 + 360 is 2147483648, one more than a signed 32-bit integer holds, so the deadline
  // becomes 2147483647. At the other end -2147484008 + 360 is exactly -2147483648 and needs no
  // saturation.
  const Case cases[] = {
      {2147483287.0, 2147483647.0},       // exactly the largest deadline
      {2147483287.5, 2147483647.0},       // truncated down to it
      {2147483288.0, 2147483647.0},       // one past it
      {3e9, 2147483647.0},                // far beyond
      {std::numeric_limits<double>::infinity(), 2147483647.0},
      {-2147484008.0, -2147483648.0},     // exactly the smallest
      {-3e9, -2147483648.0},              // far below
      {kNaN, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.armed_at);
    fresh_module();
    pre_update(c.armed_at, kHold);
    // A double holds every 32-bit integer exactly, so one tick before the deadline is a distinct
    // value even at the bounds.
    EXPECT_FALSE(pre_update(c.fires_at - 1.0));
    EXPECT_TRUE(pre_update(c.fires_at));
  }
}

TEST_F(DelayedEvent, StageRoutinesHandTheRootAndTheirArgumentToTheirSlots) {
  GAUGEHDR& h = gauge().gauge();
  struct Case {
    const char* slot;
    std::function<void()> call;
    std::uintptr_t argument;
  };
  // An arbitrary value that the test never dereferences. It is there to be recognized when the
  // install slot receives it.
  void* const handle = reinterpret_cast<void*>(std::uintptr_t{0x5EED});
  const Case cases[] = {
      {"element_list_query", [&] { h.query_routine(); }, 0},
      {"element_list_install", [&] { h.install_routine(handle); }, 0x5EED},
      {"element_list_initialize", [&] { h.initialize_routine(); }, 0},
      {"element_list_update", [&] { h.update_routine(); }, 0},
      {"element_list_generate", [&] { h.generate_routine(7); }, 7},
      {"element_list_plot", [&] { h.draw_routine(); }, 0},
      {"element_list_kill", [&] { h.kill_routine(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    gauge().services.clear();
    {
      // The routines are called straight from the header, so the test itself makes the recording
      // services active. The inner scope ends that before the results are checked.
      kestrin::ActiveServices active(gauge().services);
      c.call();
    }
    ASSERT_EQ(gauge().services.calls.size(), 1u);
    EXPECT_EQ(gauge().services.calls[0].name, c.slot);
    // Each routine passes on the first element of the chain as the root, whatever its own argument
    // is.
    EXPECT_EQ(gauge().services.calls[0].root, gauge().element(1));
    EXPECT_EQ(gauge().services.calls[0].argument, c.argument);
  }
}

} // namespace
