// The nine two-position switches: their records, their click routine and the
// lever following the host's state token.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/gauge_expectations.h"
#include "support/module_harness.h"

namespace {

using kestrin::testing::ModuleHarness;
using kestrin::testing::expect_chain;

// One row drives each test below once. A new switch needs a row here and no new test code.
struct Switch {
  // The module's name, which also ends the test's name. GoogleTest wants such names unique and
  // made of letters, digits and underscores.
  const char* deliverable;
  UINT32 token;
  UINT32 key_event;
  // The clickable area as x, y, width and height: {1, 1, 16, 38} starts at pixel 1, 1 and is 16
  // wide and 38 high.
  PIXBOX box;
};

const Switch switches[] = {
    {"wing_light_switch", 621, 66378, {1, 1, 16, 38}},   {"anti_ice_1_switch", 883, 66484, {0, 1, 17, 40}},
    {"anti_ice_2_switch", 884, 66485, {0, 2, 16, 39}},   {"pitot_heat_switch", 13, 65858, {1, 2, 16, 39}},
    {"strobe_light_switch", 11, 65560, {0, 1, 18, 40}},  {"taxi_light_switch", 369, 66240, {0, 1, 16, 39}},
    {"nav_light_switch", 619, 66379, {0, 1, 18, 40}},    {"logo_light_switch", 620, 66376, {1, 2, 15, 39}},
    {"beacon_light_switch", 368, 66239, {0, 1, 16, 38}},
};

class SwitchTest : public ::testing::TestWithParam<Switch> {};

TEST_P(SwitchTest, RecordsAreTheSwitchDescription) {
  const Switch& sw = GetParam();
  ModuleHarness m(sw.deliverable);
  const GAUGEHDR& g = m.gauge();
  EXPECT_STREQ(g.gauge_name, "KESTRIN");
  EXPECT_EQ(g.gauge_header_version, 800u);
  EXPECT_EQ(g.default_size_mm, 100u);
  EXPECT_EQ(g.query_routine, nullptr);
  EXPECT_EQ(g.kill_routine, nullptr);

  expect_chain(m.chain(), m.gauge(),
               {{ELEMENT_TYPE_STATIC_IMAGE, 256, {0, 0}, {0, 0}}, {ELEMENT_TYPE_ICON, 0x1100, {0, 0}, {0, 0}}});
  const auto* lever = m.element_as<ELEMENT_ICON>(2);
  EXPECT_EQ(lever->source_var.id, sw.token);
  EXPECT_EQ(lever->icon_count, 2u);
  EXPECT_EQ(lever->switch_type, 3u);

  // The list is read by position: a parent, its one child, the parent's end, then the end of the
  // list. Only the child, entry 1, can be clicked.
  const MOUSERECT* r = g.mouse_rect;
  EXPECT_EQ(r[0].rect_type, MOUSE_RECT_PARENT);
  EXPECT_EQ(r[0].cursor, CURSOR_NONE);
  EXPECT_EQ(r[0].relative_box.size_x, 0);
  EXPECT_EQ(r[1].rect_type, MOUSE_RECT_CHILD);
  EXPECT_EQ(r[1].relative_box.x, sw.box.x);
  EXPECT_EQ(r[1].relative_box.y, sw.box.y);
  EXPECT_EQ(r[1].relative_box.size_x, sw.box.size_x);
  EXPECT_EQ(r[1].relative_box.size_y, sw.box.size_y);
  EXPECT_EQ(r[1].cursor, CURSOR_HAND);
  EXPECT_EQ(r[1].mouse_flags, MOUSE_LEFTSINGLE);
  // No event is attached to the rectangle itself. The mouse function sends it, which is why the
  // click test looks at the calls made.
  EXPECT_EQ(r[1].event_id, 0u);
  EXPECT_NE(r[1].mouse_function, nullptr);
  EXPECT_EQ(r[2].rect_type, MOUSE_RECT_END_PARENT);
  EXPECT_EQ(r[2].cursor, CURSOR_NONE);
  EXPECT_EQ(r[3].rect_type, MOUSE_RECT_EOL);
  EXPECT_EQ(r[3].cursor, CURSOR_NONE);
}

TEST_P(SwitchTest, ClickSendsTheToggleEventThenTheClickSound) {
  const Switch& sw = GetParam();
  ModuleHarness m(sw.deliverable);
  m.install();
  // Drops whatever install recorded, so the two calls counted below are the click's own.
  m.services.clear();
  // The argument is the index in the mouse rectangle list, so 1 is the child checked in the
  // records test.
  EXPECT_EQ(m.click_rect(1), 0);
  ASSERT_EQ(m.services.calls.size(), 2u);
  EXPECT_EQ(m.services.calls[0].name, "trigger_key_event");
  EXPECT_EQ(m.services.calls[0].event, sw.key_event);
  EXPECT_EQ(m.services.calls[0].value, 0u);
  EXPECT_EQ(m.services.calls[1].name, "PlaySoundA");
  EXPECT_EQ(m.services.calls[1].text, "sound\\SWITCH.WAV");
  EXPECT_EQ(m.services.calls[1].pointer, nullptr);
  EXPECT_EQ(m.services.calls[1].number, 0x20001u);
  // The same event whatever the lever shows, and the lever does not move at the click.
  m.services.tokens[sw.token] = 1.0;
  // The list was not cleared after the first click, so key_events holds the event twice.
  EXPECT_EQ(m.click_rect(1), 0);
  EXPECT_EQ(m.services.key_events(), (std::vector<UINT32>{sw.key_event, sw.key_event}));
  // The token changed without an update, so the lever's record still holds its starting 0.0.
  EXPECT_EQ(m.element_as<ELEMENT_ICON>(2)->source_var.var_value, 0.0);
}

TEST_P(SwitchTest, LeverShowsTheStateToken) {
  const Switch& sw = GetParam();
  ModuleHarness m(sw.deliverable);
  // The state goes up and back down to show that the lever does not latch. The values 0.5 and -1.0
  // are passed on without rounding to a position.
  for (double state : {0.0, 1.0, 0.0, 0.5, -1.0}) {
    m.services.tokens[sw.token] = state;
    m.update();
    EXPECT_EQ(m.callback(2), state);
  }
  // NaN stands outside the loop because EXPECT_EQ cannot match it.
  m.services.tokens[sw.token] = std::numeric_limits<double>::quiet_NaN();
  m.update();
  EXPECT_TRUE(std::isnan(m.callback(2)));
  // Nothing is cleared in this test, so this covers every update above: following the token must
  // not send a toggle back.
  EXPECT_TRUE(m.services.calls_named("trigger_key_event").empty());
  EXPECT_TRUE(m.services.calls_named("lookup_var").empty()) << "the lever's variable is the host's to refresh";
}

// The generator puts the module's name in place of an index, so a failure names its switch.
INSTANTIATE_TEST_SUITE_P(NineSwitches, SwitchTest, ::testing::ValuesIn(switches),
                         [](const auto& info) { return std::string(info.param.deliverable); });

} // namespace
