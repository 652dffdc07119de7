// The primary flight display's moving elements: the bearing difference that
// turns the course arrow, deviation bar and heading bug, the altitude tape
// and drum values, the vertical speed clamp, the glide-slope gate and the
// pass-through axes, each driven through a real update of the module.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/module_harness.h"

namespace {

using kestrin::testing::ModuleHarness;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

enum : UINT32 {
  kSelectedCourse = 854,
  kHeading = 81,
  kSelectedHeading = 107,
  kAltitude = 74,
  kVerticalSpeed = 65,
  kGlideSlopeValid = 44,
  kVerticalDeviation = 41,
};

// Chain numbers.
enum { kCourseArrow = 7, kDeviationBar = 8, kHeadingBug = 16, kAltitudeTape = 6, kTenThousands = 9, kThousands = 10,
       kGlideSlope = 15, kVerticalSpeedNeedle = 25 };
enum { kX = 0, kY = 1, kAngle = 2 };

void expect_same(double actual, double expected) {
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(actual)) << actual;
  else
    EXPECT_EQ(actual, expected);
}

// --- Bearing difference ----------------------------------------------------------

struct Pointer {
  const char* name;
  int n;
  UINT32 target_token;
};
const Pointer kPointers[] = {
    {"course_arrow", kCourseArrow, kSelectedCourse},
    {"deviation_bar", kDeviationBar, kSelectedCourse},
    {"heading_bug", kHeadingBug, kSelectedHeading},
};

struct Bearing {
  double heading, target, angle;
};
const Bearing kBearings[] = {
    {350, 10, 20.0},    // just right across north
    {10, 350, 340.0},   // 700 less 360
    {100, 100, 0.0},    // 360 is above 359
    {100.5, 100, -0.5}, // just left stays negative
    {101, 100, 359.0},  // 359 is kept
    {0, 400, 400.0},    // one wrap only, no normalising
    {0, 0, 0.0},
    {359, 0, 1.0},
    {kNaN, 100, kNaN},
    {100, kNaN, kNaN},
};

class PfdBearing : public ::testing::TestWithParam<Pointer> {};

TEST_P(PfdBearing, AngleIsTargetLessHeadingWrappedOnce) {
  const Pointer& p = GetParam();
  ModuleHarness m("pfd");
  for (const Bearing& b : kBearings) {
    SCOPED_TRACE(testing::Message() << "heading " << b.heading << ", target " << b.target);
    m.services.tokens[kHeading] = b.heading;
    m.services.tokens[p.target_token] = b.target;
    m.update();
    expect_same(m.callback(p.n, kAngle), b.angle);
  }
}

TEST_P(PfdBearing, ReadsTheGaugeVariablesNotItsOwnAngleRecord) {
  const Pointer& p = GetParam();
  ModuleHarness m("pfd");
  m.services.tokens[kHeading] = 90.0;
  m.services.tokens[p.target_token] = 120.0;
  m.service(PANEL_SERVICE_PRE_UPDATE);
  m.element_as<ELEMENT_SPRITE>(p.n)->source_var_angle.var_value = 77.0;
  m.services.clear();
  EXPECT_EQ(m.callback(p.n, kAngle), 30.0);
  EXPECT_TRUE(m.services.calls.empty()) << "no callback refreshes a record itself";
  // The table as last refreshed: a new heading counts from the next pre-update.
  m.services.tokens[kHeading] = 100.0;
  EXPECT_EQ(m.callback(p.n, kAngle), 30.0);
  m.service(PANEL_SERVICE_PRE_UPDATE);
  EXPECT_EQ(m.callback(p.n, kAngle), 20.0);
}

INSTANTIATE_TEST_SUITE_P(CompassPointers, PfdBearing, ::testing::ValuesIn(kPointers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PfdBearingPointers, CourseArrowAndDeviationBarTurnTogetherAndTheBugApart) {
  ModuleHarness m("pfd");
  m.services.tokens[kHeading] = 45.0;
  m.services.tokens[kSelectedCourse] = 90.0;
  m.services.tokens[kSelectedHeading] = 30.0;
  m.update();
  EXPECT_EQ(m.callback(kCourseArrow, kAngle), 45.0);
  EXPECT_EQ(m.callback(kDeviationBar, kAngle), 45.0);
  EXPECT_EQ(m.callback(kHeadingBug, kAngle), 345.0);
}

// --- Altitude tape and drums -------------------------------------------------------

struct Altitude {
  double feet;
  double tape, thousands, ten_thousands;
};
const Altitude kAltitudes[] = {
    {0, 0.0, 0.0, 0.0},
    {999.9, 999.9, 0.0, 0.0},
    {1000, 0.0, 1.0, 0.0},
    {1999.99, 999.99, 1.0, 0.0}, // the drum steps, it does not roll
    {12345.6, 345.6, 2.0, 1.0},
    {35000, 0.0, 5.0, 3.0},
    {9999, 999.0, 9.0, 0.0},
    {10000, 0.0, 0.0, 1.0},
    {19999.5, 999.5, 9.0, 1.0},
    {100000, 0.0, 0.0, 0.0},
    {-1500, -500.0, -1.0, 0.0}, // fmod keeps the sign; fmod(-1500, 10000) is -1500, so q is 0
};

TEST(PfdAltitude, TapeShowsTheLastThreeDigitsAndTheDrumsWholeDigits) {
  ModuleHarness m("pfd");
  for (const Altitude& a : kAltitudes) {
    SCOPED_TRACE(a.feet);
    m.services.tokens[kAltitude] = a.feet;
    m.update();
    // fmod is exact, so the tape carries the binary fraction of the altitude.
    EXPECT_NEAR(m.callback(kAltitudeTape, kY), a.tape, 1e-9);
    EXPECT_EQ(m.callback(kThousands, kY), a.thousands);
    EXPECT_EQ(m.callback(kTenThousands, kY), a.ten_thousands);
    for (int n : {kAltitudeTape, kThousands, kTenThousands}) EXPECT_EQ(m.callback(n, kX), 0.0) << n;
  }
}

TEST(PfdAltitude, ValuesThatAreNotFiniteGiveNaN) {
  ModuleHarness m("pfd");
  for (double feet : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(feet);
    m.services.tokens[kAltitude] = feet;
    m.update();
    for (int n : {kAltitudeTape, kThousands, kTenThousands}) EXPECT_TRUE(std::isnan(m.callback(n, kY))) << n;
  }
}

// --- Vertical speed ------------------------------------------------------------------

TEST(PfdVerticalSpeed, NeedleIsHeldAtTheEndsOfItsTable) {
  const struct {
    double fpm, shown;
  } cases[] = {
      {0, 0.0},         {2500, 2500.0},  {-2500, -2500.0}, {4000, 4000.0}, {-4000, -4000.0}, {4000.5, 4000.0},
      {-4000.5, -4000}, {9999, 4000.0},  {-9999, -4000.0}, {kInf, 4000.0}, {-kInf, -4000.0}, {kNaN, kNaN},
  };
  ModuleHarness m("pfd");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fpm);
    m.services.tokens[kVerticalSpeed] = c.fpm;
    m.update();
    expect_same(m.callback(kVerticalSpeedNeedle), c.shown);
  }
}

// --- Glide slope ------------------------------------------------------------------------

TEST(PfdGlideSlope, DiamondShowsOnlyWhileTheFlagIsExactlyOne) {
  const struct {
    double flag;
    bool hidden;
  } cases[] = {{1.0, false}, {0.0, true}, {0.999, true}, {0.5, true}, {2.0, true}, {-1.0, true}, {kNaN, true}, {1.0, false}};
  ModuleHarness m("pfd");
  m.services.tokens[kVerticalDeviation] = 127.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    m.services.tokens[kGlideSlopeValid] = c.flag;
    m.update();
    const auto* diamond = m.element_as<ELEMENT_SLIDER>(kGlideSlope);
    EXPECT_EQ(diamond->header.image_flags, c.hidden ? 0x40000083u : 0x83u);
    // Hidden or not, the callbacks return the values.
    EXPECT_EQ(m.callback(kGlideSlope, kX), 0.0);
    EXPECT_EQ(m.callback(kGlideSlope, kY), 127.0);
  }
}

TEST(PfdGlideSlope, EachAxisGatesOnItsOwn) {
  for (int axis : {kX, kY}) {
    SCOPED_TRACE(axis);
    ModuleHarness m("pfd");
    auto* diamond = m.element_as<ELEMENT_SLIDER>(kGlideSlope);
    m.services.tokens[kGlideSlopeValid] = 0.0;
    m.service(PANEL_SERVICE_PRE_UPDATE);
    m.callback(kGlideSlope, axis);
    EXPECT_EQ(diamond->header.image_flags, 0x40000083u);
    m.services.tokens[kGlideSlopeValid] = 1.0;
    m.service(PANEL_SERVICE_PRE_UPDATE);
    m.callback(kGlideSlope, axis);
    EXPECT_EQ(diamond->header.image_flags, 0x83u);
  }
}

TEST(PfdGlideSlope, HidesBeforeTheFirstRefresh) {
  ModuleHarness m("pfd");
  m.services.tokens[kGlideSlopeValid] = 1.0; // not yet fetched: the record still reads 0.0
  m.callback(kGlideSlope, kY);
  EXPECT_EQ(m.element(kGlideSlope)->image_flags, 0x40000083u);
}

// --- Pass-through axes -------------------------------------------------------------------

// Every axis that passes its own record through, with the token it carries (0: none).
struct PassThrough {
  int n, axis;
  UINT32 token;
};
const PassThrough kPassThroughs[] = {
    {2, kX, 0},  {2, kY, 78},  {2, kAngle, 80}, // attitude sphere: pitch and bank
    {3, kX, 0},  {3, kY, 0},   {3, kAngle, 81}, // compass rose: heading
    {4, 0, 80},                                 // roll pointer: bank
    {5, kX, 0},  {5, kY, 61},                   // speed tape: airspeed
    {6, kX, 0},  {9, kX, 0},   {10, kX, 0},     // the other tapes' unused x
    {7, kX, 0},  {7, kY, 0},                    // course arrow
    {8, kX, 40}, {8, kY, 0},                    // deviation bar: lateral deviation
    {16, kX, 0}, {16, kY, 0},                   // heading bug
    {27, kX, 0}, {27, kY, 0},  {27, kAngle, 59}, // bearing pointer: relative bearing
};

TEST(PfdPassThrough, AxesReturnTheirOwnRecordUnchanged) {
  const UINT32 tokens[] = {78, 80, 81, 61, 40, 59};
  for (double v : {30.0, -30.0, 400.0, 0.0, kNaN, 345.5, -5.0}) {
    SCOPED_TRACE(v);
    ModuleHarness m("pfd");
    for (UINT32 t : tokens) m.services.tokens[t] = v;
    m.update();
    for (const PassThrough& p : kPassThroughs) {
      SCOPED_TRACE(testing::Message() << "element " << p.n << " axis " << p.axis);
      expect_same(m.callback(p.n, p.axis), p.token == 0 ? 0.0 : v);
    }
  }
}

} // namespace
