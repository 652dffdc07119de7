// The standby attitude indicator: its records against the instrument's
// tables, the six pass-through callbacks, and a gauge that never calls the
// host.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "support/gauge_expectations.h"
#include "support/module_harness.h"
#include "support/golden.h"

namespace {

using kestrin::testing::ChainRow;
using kestrin::testing::ModuleHarness;
using kestrin::testing::expect_chain;
using kestrin::testing::expect_gauge_header;
using kestrin::testing::expect_nothing_clickable;
using kestrin::testing::same_value;

// NaN compares unequal to itself, so results that may be NaN go through same_value. EXPECT_EQ
// would fail on a correct pass-through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr UINT32 kSlip = 69, kPitch = 78, kBank = 80;
// Element numbers count from 1, in chain order. A new element in the middle of the chain shifts
// the numbers after it, here and in the rows below.
enum Chain { kBackground = 1, kSphere, kRollPointer, kSlipBall };

TEST(StandbyAttitudeRecords, HeaderAndMouseRectangles) {
  ModuleHarness attitude("standby_attitude");
  const GAUGEHDR& g = attitude.gauge();
  expect_gauge_header(g, "KESTRIN");
  expect_nothing_clickable(g.mouse_rect);
}

TEST(StandbyAttitudeRecords, ChainAsTheElementTable) {
  ModuleHarness attitude("standby_attitude");
  // Row order is chain order, so row 2 is kSphere and row 4 is kSlipBall.
  const std::vector<ChainRow> rows = {
      {ELEMENT_TYPE_STATIC_IMAGE, 256, {0, 0}, {0, 0}},
      {ELEMENT_TYPE_SPRITE, 0x1600, {0, 0}, {85, 85}},
      {ELEMENT_TYPE_NEEDLE, 0x1400, {85, 85}, {4, 5}},
      {ELEMENT_TYPE_SLIDER, 0x1500, {80, 132}, {0, 0}},
  };
  expect_chain(attitude.chain(), attitude.gauge(), rows);

  const auto* sphere = attitude.element_as<ELEMENT_SPRITE>(kSphere);
  // Variable 0 together with scale 0.0 marks an axis that nothing drives. The sphere moves on y by
  // pitch and turns by bank, and x stays still.
  EXPECT_EQ(sphere->source_var_x.id, 0u);
  EXPECT_EQ(sphere->scale_x, 0.0);
  EXPECT_EQ(sphere->source_var_y.id, kPitch);
  EXPECT_EQ(sphere->scale_y, 1.26);
  EXPECT_EQ(sphere->source_var_angle.id, kBank);
  EXPECT_EQ(sphere->scale_angle, -1.0);
  EXPECT_EQ(sphere->texture_scale_x, 1.0f);
  EXPECT_EQ(sphere->texture_scale_y, 1.0f);

  const auto* pointer = attitude.element_as<ELEMENT_NEEDLE>(kRollPointer);
  EXPECT_EQ(pointer->source_var.id, kBank);
  // An ASSERT, because the loop below reads three rows and a shorter table would be read past its
  // end.
  ASSERT_EQ(pointer->nonlinearity_count, 3u);
  // The rows run from left to right across the dial: 60 at x 51, 0 at the top at x 86, -60 at x
  // 122. Positive bank therefore puts the pointer on the left.
  const NONLINEARITY rows_of_pointer[] = {{{51, 67}, 60.0, 0}, {{86, 46}, 0.0, 0}, {{122, 66}, -60.0, 0}};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(pointer->nonlinearity[r].pt.x, rows_of_pointer[r].pt.x) << "row " << r + 1;
    EXPECT_EQ(pointer->nonlinearity[r].pt.y, rows_of_pointer[r].pt.y) << "row " << r + 1;
    EXPECT_EQ(pointer->nonlinearity[r].value, rows_of_pointer[r].value) << "row " << r + 1;
    EXPECT_EQ(pointer->nonlinearity[r].host_degrees, 0.0) << "row " << r + 1;
  }

  const auto* ball = attitude.element_as<ELEMENT_SLIDER>(kSlipBall);
  EXPECT_EQ(ball->source_var_x.id, kSlip);
  // The comparison is exact, so a table holding 0.2087 fails. The next check shows where the
  // number comes from: a slip of 127 gives 26.5.
  EXPECT_EQ(ball->scale_x, 0.208661417322835) << "26.5 / 127 to 15 significant digits, that FLOAT64 exactly";
  EXPECT_NEAR(ball->scale_x * 127.0, 26.5, 1e-12);
  EXPECT_EQ(ball->source_var_y.id, 0u);
  EXPECT_EQ(ball->scale_y, 0.0);
}

TEST(StandbyAttitude, CallbacksPassTheirOwnVariableThrough) {
  struct Axis {
    int element, axis;
    UINT32 token; // 0: no variable, the callback gives 0.0
  };
  // The second number is the callback's axis: 0 for x, 1 for y, 2 for the sphere's angle. The
  // needle has one callback, on axis 0.
  const Axis axes[] = {{kSphere, 0, 0},    {kSphere, 1, kPitch}, {kSphere, 2, kBank},
                       {kRollPointer, 0, kBank}, {kSlipBall, 0, kSlip}, {kSlipBall, 1, 0}};
  ModuleHarness attitude("standby_attitude");
  attitude.install();
  // 390 is past a full turn and must come back as 390, not 30. The negative zero, infinity and NaN
  // show that nothing is clamped or replaced on the way.
  for (double value : {0.0, 1.0, -1.0, 10.0, 30.0, -60.0, 60.0, 180.0, 390.0, 127.0, -127.0, 0.5, -0.0, 1e300, kInf, kNaN}) {
    attitude.services.tokens = {{kPitch, value}, {kBank, value}, {kSlip, value}};
    attitude.update();
    for (const Axis& a : axes) {
      const double shown = attitude.callback(a.element, a.axis);
      EXPECT_TRUE(same_value(shown, a.token != 0 ? value : 0.0))
          << "element " << a.element << " axis " << a.axis << ": " << value << " shows " << shown;
    }
  }
}

TEST(StandbyAttitude, NeverCallsTheHost) {
  ModuleHarness attitude("standby_attitude");
  // The header bytes are copied before install, since the chain's pointers lead to the live
  // records and a later change would show on both sides of the comparison.
  std::vector<std::vector<unsigned char>> before;
  for (ELEMENT_HEADER* e : attitude.chain()) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(e);
    before.emplace_back(bytes, bytes + sizeof(ELEMENT_HEADER));
  }
  attitude.install();
  attitude.services.tokens = {{kPitch, 5.0}, {kBank, 10.0}, {kSlip, 20.0}};
  attitude.update(); // pre-update with an empty gauge variable table, the callbacks, pre-draw
  for (SINT32 id : {0, 1, 3, 5, 7, 8, 9, 11, 12, 13, 255, -1, -6}) attitude.service(id);
  EXPECT_TRUE(attitude.services.calls.empty());
  // The comparison covers the common header alone, so the fields of each element's own type are
  // outside it.
  const auto chain = attitude.chain();
  for (std::size_t i = 0; i < chain.size(); ++i)
    EXPECT_EQ(std::memcmp(chain[i], before[i].data(), sizeof(ELEMENT_HEADER)), 0)
        << "element " << i + 1 << ": no service or callback touches its header, hidden bit included";
}

} // namespace
