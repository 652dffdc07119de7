// Needles: the direction interpolated between the two nonlinearity rows
// whose values enclose the value (the rows may ascend or descend), held at
// the first or last row beyond the table; the bitmap, pointing along +x,
// turned about its pivot placed at the element's position.
#include <numbers>

#include "drawing_fixture.h"

namespace kestrin::render::testing {
namespace {

constexpr double kPi = std::numbers::pi;

NONLINEARITY row(int x, int y, double value) { return NONLINEARITY{{x, y}, value, 0}; }

// An 11 x 3 needle: a white shaft from its pivot (0, 1) to a red tip 10 pixels along +x.
ELEMENT_NEEDLE& add_needle(SyntheticGauge& gauge, const std::vector<NONLINEARITY>& rows) {
  ELEMENT_NEEDLE& n = gauge.add_needle(300, {20, 20}, {0, 1}, rows);
  gauge.add_bitmap(300, {"...........", "wwwwwwwwwwr", "..........."}, {{'w', kWhite}, {'r', kRed}});
  return n;
}

double direction_to(int x, int y) { return std::atan2(y - 20.0, x - 20.0); }

TEST(Needle, AValueEqualToARowsValuePointsExactlyAtThatRowsPoint) {
  struct Table {
    const char* name;
    std::vector<NONLINEARITY> rows;
  };
  const Table tables[] = {
      {"ascending", {row(30, 20, 0), row(20, 30, 50), row(10, 20, 100)}},
      {"descending like the roll pointer", {row(10, 10, 60), row(20, 8, 0), row(31, 10, -60)}},
      {"a full turn like the altimeter", {row(20, 8, 0), row(27, 31, 400), row(12, 31, 600), row(8, 14, 800), row(19, 8, 999)}},
  };
  for (const Table& t : tables) {
    SyntheticGauge gauge(41, 41);
    ELEMENT_NEEDLE& n = add_needle(gauge, t.rows);
    for (const NONLINEARITY& r : t.rows) {
      const double want = direction_to(r.pt.x, r.pt.y);
      EXPECT_DOUBLE_EQ(needle_direction(n, r.value), want) << t.name << ", value " << r.value;
      gauge.set_values(1, r.value);
      Drawing d;
      const Centroid tip = centroid(d.draw(gauge), redness);
      EXPECT_NEAR(tip.x, 20.5 + 10 * std::cos(want), 0.3) << t.name << ", value " << r.value;
      EXPECT_NEAR(tip.y, 20.5 + 10 * std::sin(want), 0.3) << t.name << ", value " << r.value;
    }
  }
}

TEST(Needle, BetweenRowsTheDirectionIsInterpolatedTheShortWayRound) {
  SyntheticGauge gauge(41, 41);
  const ELEMENT_NEEDLE& n = add_needle(gauge, {row(30, 20, 0), row(20, 30, 50), row(10, 20, 100)});
  EXPECT_NEAR(needle_direction(n, 25), kPi / 4, 1e-12);
  EXPECT_NEAR(needle_direction(n, 75), 3 * kPi / 4, 1e-12);
  // Across the left, where atan2 jumps from pi to -pi: through the left, not round by the right.
  SyntheticGauge across(41, 41);
  const ELEMENT_NEEDLE& m = add_needle(across, {row(10, 22, 0), row(10, 18, 10)});
  EXPECT_NEAR(std::abs(needle_direction(m, 5)), kPi, 1e-12);
}

TEST(Needle, BeyondTheTableItIsHeldAtTheFirstOrLastRow) {
  struct Case {
    std::vector<NONLINEARITY> rows;
    double value;
    int row; // the row it is held at
  };
  const std::vector<NONLINEARITY> up = {row(30, 20, 0), row(20, 30, 50), row(10, 20, 100)};
  const std::vector<NONLINEARITY> down = {row(10, 10, 60), row(20, 8, 0), row(31, 10, -60)};
  const Case cases[] = {
      {up, -10, 0}, {up, 150, 2}, {down, 90, 0}, {down, -4000, 2}, {up, std::nan(""), 0},
  };
  for (const Case& c : cases) {
    SyntheticGauge gauge(41, 41);
    const ELEMENT_NEEDLE& n = add_needle(gauge, c.rows);
    const NONLINEARITY& held = c.rows[static_cast<std::size_t>(c.row)];
    EXPECT_DOUBLE_EQ(needle_direction(n, c.value), direction_to(held.pt.x, held.pt.y)) << "value " << c.value;
  }
}

TEST(Needle, ATableWithoutRowsPointsAlongX) {
  SyntheticGauge gauge(41, 41);
  ELEMENT_NEEDLE& n = add_needle(gauge, {row(20, 30, 0), row(30, 20, 10)});
  n.nonlinearity_count = 0;
  EXPECT_EQ(needle_direction(n, 5), 0.0) << "along +x";
  n.nonlinearity = nullptr;
  n.nonlinearity_count = 3;
  EXPECT_EQ(needle_direction(n, 5), 0.0);
}

} // namespace
} // namespace kestrin::render::testing
