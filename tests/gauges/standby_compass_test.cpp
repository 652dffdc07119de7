// The standby magnetic compass: its records against the instrument's tables,
// the card's three pass-through callbacks, and a gauge that never calls the
// host.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/gauge_expectations.h"
#include "support/module_harness.h"
#include "support/golden.h"

namespace {

using kestrin::testing::ModuleHarness;
using kestrin::testing::expect_chain;
using kestrin::testing::expect_gauge_header;
using kestrin::testing::expect_nothing_clickable;
using kestrin::testing::same_value;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr UINT32 kCompassHeading = 83;
// The card is the second element of the chain, counted from 1. Element 1 is the static background.
constexpr int kCard = 2;

TEST(StandbyCompassRecords, AsTheInstrumentTables) {
  ModuleHarness compass("standby_compass");
  const GAUGEHDR& g = compass.gauge();
  expect_gauge_header(g, "KESTRIN");

  expect_chain(compass.chain(), compass.gauge(),
               {{ELEMENT_TYPE_STATIC_IMAGE, 256, {0, 0}, {0, 0}}, {ELEMENT_TYPE_SPRITE, 0x1100, {0, 0}, {90, 90}}});

  const auto* card = compass.element_as<ELEMENT_SPRITE>(kCard);
  // Neither x nor y has a variable, so the card turns about its centre at 90, 90 without shifting.
  EXPECT_EQ(card->source_var_x.id, 0u);
  EXPECT_EQ(card->scale_x, 0.0);
  EXPECT_EQ(card->source_var_y.id, 0u);
  EXPECT_EQ(card->scale_y, 0.0);
  // The heading drives the angle with scale 1.0, so the card turns by as many degrees as the
  // heading says, with its sign kept.
  EXPECT_EQ(card->source_var_angle.id, kCompassHeading);
  EXPECT_EQ(card->scale_angle, 1.0);
  EXPECT_EQ(card->texture_scale_x, 1.0f);
  EXPECT_EQ(card->texture_scale_y, 1.0f);

  expect_nothing_clickable(g.mouse_rect);
}

TEST(StandbyCompass, CardPassesTheHeadingThroughOnItsAngleOnly) {
  ModuleHarness compass("standby_compass");
  compass.install();
  // Headings outside 0 to 360 are included on purpose: 450 must come back as 450 and -90 as -90.
  // Wrapping inside the callback would fail here.
  for (double heading : {0.0, 90.0, 270.0, 359.9, 360.0, 450.0, -90.0, -0.0, 1e6, kInf, kNaN}) {
    compass.services.tokens = {{kCompassHeading, heading}};
    compass.update();
    // Axis 2 is the angle. same_value is needed for the NaN heading, while the two axes below give
    // a plain 0.0 whatever the heading is, even infinite.
    EXPECT_TRUE(same_value(compass.callback(kCard, 2), heading)) << heading;
    EXPECT_EQ(compass.callback(kCard, 0), 0.0) << "x has no variable";
    EXPECT_EQ(compass.callback(kCard, 1), 0.0) << "y has no variable";
  }
}

TEST(StandbyCompass, NeverCallsTheHost) {
  ModuleHarness compass("standby_compass");
  // Copies taken before install, because the records are changed in place if at all and the
  // pointers alone would keep no earlier state.
  std::vector<std::vector<unsigned char>> before;
  for (ELEMENT_HEADER* e : compass.chain()) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(e);
    before.emplace_back(bytes, bytes + sizeof(ELEMENT_HEADER));
  }
  compass.install();
  compass.services.tokens = {{kCompassHeading, 123.0}};
  compass.update(); // pre-update with an empty gauge variable table, the callbacks, pre-draw
  // Each id is sent after a full update, so the empty call list below covers the install, the
  // update and these services together.
  for (SINT32 id : {0, 1, 3, 5, 7, 8, 9, 11, 12, 13, 255, -1, -6}) compass.service(id);
  EXPECT_TRUE(compass.services.calls.empty());
  const auto chain = compass.chain();
  for (std::size_t i = 0; i < chain.size(); ++i)
    EXPECT_EQ(std::memcmp(chain[i], before[i].data(), sizeof(ELEMENT_HEADER)), 0) << "element " << i + 1;
}

} // namespace
