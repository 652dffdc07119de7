// The workbench's simulation model: key events queued and applied at the next
// update, the switch toggles, the tick counter and named variables.
#include <gtest/gtest.h>

#include "sim/sim.h"
#include "sim/token_names.h"

namespace {

using namespace kestrin;

// A fresh Sim for each row starts its token at 0, so two toggles take it to 1 and back to 0.
TEST(Sim, EachSwitchToggleFlipsItsStateToken) {
  struct Case {
    UINT32 event, token;
  };
  const Case cases[] = {{65560, 11},  {65858, 13},  {66239, 368}, {66240, 369}, {66376, 620},
                        {66378, 621}, {66379, 619}, {66484, 883}, {66485, 884}};
  for (const Case& c : cases) {
    Sim sim;
    sim.queue_key_event(c.event, 0);
    EXPECT_EQ(sim.token(c.token), 0.0) << "nothing happens before the update applies it";
    auto applied = sim.apply_queued_events();
    ASSERT_EQ(applied.size(), 1u);
    // The whole list of changes is compared, so an event that also touched another token would
    // fail.
    EXPECT_EQ(applied[0].changes, (std::vector<std::pair<UINT32, double>>{{c.token, 1.0}})) << c.event;
    sim.queue_key_event(c.event, 0);
    sim.apply_queued_events();
    EXPECT_EQ(sim.token(c.token), 0.0) << c.event;
    // A state set to something else than 0 counts as on.
    sim.set_token(c.token, 0.5);
    // 0.5 must go to 0; a toggle that took 1 minus the value would leave it at 0.5.
    sim.queue_key_event(c.event, 0);
    sim.apply_queued_events();
    EXPECT_EQ(sim.token(c.token), 0.0) << c.event;
  }
}

TEST(Sim, AnEventWithoutAnEffectChangesNoToken) {
  Sim sim;
  sim.queue_key_event(12345, 0);
  // Taken after queueing, so the comparison covers applying the event. The event is still reported
  // as applied, with no changes.
  const auto before = sim.tokens();
  auto applied = sim.apply_queued_events();
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_TRUE(applied[0].changes.empty());
  EXPECT_EQ(sim.tokens(), before);
}

TEST(Sim, TheTickCounterCountsUpdates) {
  Sim sim;
  EXPECT_EQ(sim.token(1), 0.0);
  for (int i = 1; i <= 3; ++i) {
    sim.advance_tick();
    EXPECT_EQ(sim.token(1), i);
  }
}

// The steps build on each other, so their order matters: a gauge's name, the workbench's own, a
// takeover, then removal. A registered name is bound to the gauge's address, so set_named writes
// straight into the local integer.
TEST(Sim, NamedVariablesOwnedByAGaugeOrByTheWorkbench) {
  Sim sim;
  std::int32_t seatbelts = 0;
  sim.register_named("seatbelts", &seatbelts, 19, "seat_belts_switch");
  EXPECT_TRUE(sim.set_named("seatbelts", 5));
  EXPECT_EQ(seatbelts, 5) << "the gauge's own storage";
  EXPECT_EQ(sim.named_value("seatbelts"), 5);

  EXPECT_FALSE(sim.set_named("apu", 2)) << "nobody registered apu";
  sim.own_named("apu", 2);
  EXPECT_EQ(sim.named_value("apu"), 2);
  EXPECT_EQ(sim.find_named("apu")->owner, "workbench");

  // A gauge registering a name the workbench held takes it over; storage
  // bound before stays writable.
  auto* bound = static_cast<std::int32_t*>(sim.find_named("apu")->storage);
  std::int32_t apu = 0;
  sim.register_named("apu", &apu, 19, "apu_gauge");
  sim.set_named("apu", 7);
  EXPECT_EQ(apu, 7);
  *bound = 0; // a start button's write through what it bound (freed memory under ASan, were it freed)
  // The old pointer no longer reaches the name: 7 is in the gauge's storage, and the 0 went to the
  // workbench's.
  EXPECT_EQ(apu, 7);

  sim.forget_owner("seat_belts_switch");
  EXPECT_EQ(sim.find_named("seatbelts"), nullptr) << "an unloaded module's storage is gone";
  // Refused because the owner differs, and the value stays at 7; the same call with apu_gauge
  // succeeds.
  EXPECT_FALSE(sim.unregister_named("apu", "seat_belts_switch")) << "only the gauge that registered it";
  EXPECT_EQ(sim.named_value("apu"), 7);
  EXPECT_TRUE(sim.unregister_named("apu", "apu_gauge"));
  EXPECT_FALSE(sim.named_value("apu").has_value());
  *bound = 1;
  sim.own_named("apu", 3);
  EXPECT_EQ(*bound, 3) << "the workbench takes the name back with the storage it had";
}

// The whole text must be a known name or an unsigned number: 61x and -1 are refused, not cut short
// or wrapped.
TEST(TokenNames, NamesAndNumbersBothWork) {
  EXPECT_EQ(parse_token("airspeed"), 61u);
  EXPECT_EQ(parse_token("368"), 368u);
  EXPECT_EQ(parse_token("beacon_lights"), 368u);
  EXPECT_FALSE(parse_token("airspeeed").has_value());
  EXPECT_FALSE(parse_token("").has_value());
  EXPECT_FALSE(parse_token("61x").has_value());
  EXPECT_FALSE(parse_token("-1").has_value());
  EXPECT_EQ(token_label(74), "altitude");
  EXPECT_EQ(token_label(9999), "9999");
  // A name given to two tokens could parse to only one of them, so the other would fail here.
  for (const TokenName& n : token_names()) EXPECT_EQ(parse_token(n.name), n.token) << n.name << " is unique";
}

} // namespace
