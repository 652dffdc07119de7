// The anti-ice annunciator: lit while either anti-ice system is on, by exact
// comparisons of the two state tokens it refreshes at pre-update.
#include <gtest/gtest.h>

#include <limits>

#include "support/module_harness.h"

namespace {

using kestrin::testing::ModuleHarness;

constexpr int kLamp = 2;
constexpr UINT32 kAntiIce1 = 883, kAntiIce2 = 884;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(AntiIceLight, LampValueForAntiIce1AndAntiIce2) {
  struct Case {
    double a, b;
    double lamp;
  };
  // B neither 0 nor 1 with A at 0 shows the lamp's own variable, which has
  // no token: 0.
  const Case cases[] = {
      {0, 0, 0},    {1, 0, 1},      {0, 1, 1},    {1, 1, 1},    {0.5, 0, 1},  {0.5, 2, 1}, {-1, 0, 1},
      {kNaN, 0, 1}, {0, 2, 0},      {0, -1, 0},   {0, 0.5, 0},  {0, kNaN, 0}, {-0.0, 0, 0}, {0, -0.0, 0},
      {1e-300, 0, 1}, {0, 0.9999999, 0},
  };
  ModuleHarness light("anti_ice_light");
  light.install();
  for (const Case& c : cases) {
    light.services.tokens = {{kAntiIce1, c.a}, {kAntiIce2, c.b}};
    light.update();
    EXPECT_EQ(light.callback(kLamp), c.lamp) << "A " << c.a << ", B " << c.b;
  }
}

TEST(AntiIceLight, UndecidedAntiIce2ShowsTheLampsOwnVariable) {
  ModuleHarness light("anti_ice_light");
  light.services.tokens = {{kAntiIce1, 0.0}, {kAntiIce2, 2.0}};
  light.service(6);
  auto* lamp = light.element_as<ELEMENT_ICON>(kLamp);
  EXPECT_EQ(lamp->source_var.id, 0u);
  lamp->source_var.var_value = 0.25; // as a host might leave it
  EXPECT_EQ(light.callback(kLamp), 0.25);
  light.services.tokens[kAntiIce2] = 0.0;
  light.service(6);
  EXPECT_EQ(light.callback(kLamp), 0.0);
}

TEST(AntiIceLight, RefreshesBothStatesAtPreUpdateAndNothingElseAnywhere) {
  ModuleHarness light("anti_ice_light");
  light.install();
  light.services.tokens = {{kAntiIce1, 1.0}, {kAntiIce2, 0.0}};
  light.service(6);
  const auto lookups = light.services.calls_named("lookup_var");
  ASSERT_EQ(lookups.size(), 2u);
  EXPECT_EQ(lookups[0].token, kAntiIce1);
  EXPECT_EQ(lookups[1].token, kAntiIce2);
  EXPECT_EQ(light.services.calls.size(), 2u);

  // Between pre-updates the values stay as last refreshed.
  light.services.clear();
  light.services.tokens[kAntiIce1] = 0.0;
  for (SINT32 id : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, -1}) light.service(id);
  EXPECT_TRUE(light.services.calls.empty());
  EXPECT_EQ(light.callback(kLamp), 1.0);
  light.service(6);
  EXPECT_EQ(light.callback(kLamp), 0.0);
}

} // namespace
