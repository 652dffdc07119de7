// The primary flight display's text: the readouts printed after rounding to
// FLOAT32, the vertical speed readout read from the gauge variable table,
// the annunciations with their 200-wide field, and the gates that hide a
// readout while its mode flag is not exactly 1.0 but keep its text current.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "support/module_harness.h"

namespace {

using kestrin::testing::ModuleHarness;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const char* text_of(ModuleHarness& m, int n) { return m.element_as<ELEMENT_STRING>(n)->string; }
bool hidden(ModuleHarness& m, int n) { return (m.element(n)->image_flags & 0x40000000u) != 0; }

// Gated readouts and the flag token that shows them.
struct Gate {
  int n;
  UINT32 flag;
};
const Gate kGates[] = {
    {11, 108}, // selected altitude: altitude hold
    {24, 108}, // second altitude-hold readout: altitude hold
    {12, 115}, // selected speed: speed hold
    {13, 117}, // selected Mach: Mach hold
    {17, 106}, // HDG
    {18, 105}, // NAV
    {19, 103}, // AP
    {20, 123}, // A/THR
};
const int kUngated[] = {14, 21, 22, 23, 26};

void set_all_flags(ModuleHarness& m, double value) {
  for (const Gate& g : kGates) m.services.tokens[g.flag] = value;
}

// --- Numeric readouts -----------------------------------------------------------

struct Readout {
  int n;
  UINT32 token;
  double value;
  const char* text;
  double shown; // the value after rounding to FLOAT32, which the callback returns
};
const Readout kReadouts[] = {
    {11, 109, 5000, "05000", 5000.0},
    {11, 109, 35000, "35000", 35000.0},
    {11, 109, 123456, "123456", 123456.0}, // no truncation to five digits
    {11, 109, -500, "-0500", -500.0},
    {11, 109, 16777217, "16777216", 16777216.0}, // printed after the rounding
    {24, 120, 5000, "05000", 5000.0},
    {12, 116, 99.6, "100", 99.59999847412109375},
    {12, 116, 7, "007", 7.0},
    {13, 118, 0.78, "0.78", 0.7799999713897705078125},
    {13, 118, 1.5, "1.50", 1.5},
    {13, 118, kInf, " inf", kInf}, // the field is four wide; zeros never pad an infinity
    {14, 76, 29.92, "29.92 in", 29.9200000762939453125},
    {21, 854, 90, "CRS 90", 90.0},
    {22, 35, 12.34, "12.3 NM", 12.340000152587890625},
    {22, 35, 0.25, "0.2 NM", 0.25}, // the C standard's rounding: to even
    {23, 107, 5, "HDG 5", 5.0},     // no leading zeros
    {23, 107, 359.5, "HDG 360", 359.5},
};

TEST(PfdReadouts, PrintTheValueRoundedToSinglePrecision) {
  ModuleHarness m("pfd");
  set_all_flags(m, 1.0);
  for (const Readout& r : kReadouts) {
    SCOPED_TRACE(testing::Message() << "element " << r.n << " value " << r.value);
    m.services.tokens[r.token] = r.value;
    m.update();
    EXPECT_STREQ(text_of(m, r.n), r.text);
    EXPECT_EQ(m.callback(r.n), r.shown);
  }
}

TEST(PfdReadouts, NotANumberIsPrintedAndReturned) {
  ModuleHarness m("pfd");
  for (UINT32 token : {109u, 116u, 118u, 76u, 854u, 35u, 107u, 120u}) m.services.tokens[token] = kNaN;
  m.update();
  for (int n : {11, 12, 13, 14, 21, 22, 23, 24}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(std::isnan(m.callback(n)));
    EXPECT_NE(std::strstr(text_of(m, n), "nan"), nullptr) << text_of(m, n);
  }
}

// --- Vertical speed readout -------------------------------------------------------

TEST(PfdVerticalSpeedReadout, ShowsThousandsScaledByPointEight) {
  const struct {
    double fpm;
    const char* text;
  } cases[] = {{1500, "1.2"}, {2000, "1.6"}, {-500, "-0.4"}, {0, "0.0"}, {-10, "-0.0"}, {2500, "2.0"}, {-6000, "-4.8"}};
  ModuleHarness m("pfd");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fpm);
    m.services.tokens[65] = c.fpm;
    m.update();
    EXPECT_STREQ(text_of(m, 26), c.text);
    EXPECT_EQ(m.callback(26), static_cast<double>(static_cast<float>((c.fpm / 1000.0) * 0.8)));
  }
}

TEST(PfdVerticalSpeedReadout, ReadsTheGaugeVariableTableAsLastRefreshed) {
  ModuleHarness m("pfd");
  m.services.tokens[65] = 1500;
  m.callback(26);
  EXPECT_STREQ(text_of(m, 26), "0.0") << "nothing refreshed yet";
  m.service(PANEL_SERVICE_PRE_UPDATE);
  m.callback(26);
  EXPECT_STREQ(text_of(m, 26), "1.2");
  EXPECT_FALSE(hidden(m, 26));
}

// --- Annunciations ------------------------------------------------------------------

TEST(PfdAnnunciations, LabelThenTheZeroFarBeyondTheBox) {
  const struct {
    int n;
    const char* label;
    std::size_t length;
  } cases[] = {{17, "HDG", 203}, {18, "NAV", 203}, {19, "AP", 202}, {20, "A/THR", 205}};
  ModuleHarness m("pfd");
  set_all_flags(m, 1.0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Mark the whole host buffer so a write past the text shows.
    char* buffer = m.element_as<ELEMENT_STRING>(c.n)->string;
    std::memset(buffer, '#', ModuleHarness::kTextCapacity);
    m.update();
    EXPECT_EQ(m.callback(c.n), 0.0);
    const std::string text = buffer;
    ASSERT_EQ(text.size(), c.length);
    EXPECT_EQ(text, std::string(c.label) + std::string(199, ' ') + "0");
    for (std::size_t i = c.length + 1; i < ModuleHarness::kTextCapacity; ++i)
      ASSERT_EQ(buffer[i], '#') << "byte " << i << " written past the text";
    EXPECT_FALSE(hidden(m, c.n));
  }
}

// --- Gates -----------------------------------------------------------------------------

TEST(PfdGates, ShowOnlyWhileTheFlagIsExactlyOneAndKeepTheTextCurrent) {
  const struct {
    double flag;
    bool shown;
  } flags[] = {{1.0, true}, {0.5, false}, {2.0, false}, {kNaN, false}, {0.0, false}, {0.999999, false}, {1.0, true}};
  ModuleHarness m("pfd");
  double altitude = 1000;
  for (const auto& f : flags) {
    SCOPED_TRACE(f.flag);
    set_all_flags(m, f.flag);
    m.services.tokens[109] = altitude += 100;
    m.update();
    for (const Gate& g : kGates) {
      SCOPED_TRACE(g.n);
      EXPECT_EQ(hidden(m, g.n), !f.shown);
      EXPECT_EQ(m.element(g.n)->image_flags & ~0x40000000u, 0x83u) << "only the hidden bit changes";
    }
    EXPECT_STREQ(text_of(m, 11), std::to_string(static_cast<int>(altitude)).insert(0, "0").c_str())
        << "a hidden readout still prints";
    for (int n : kUngated) EXPECT_FALSE(hidden(m, n)) << n;
  }
}

TEST(PfdGates, EachReadoutFollowsItsOwnFlag) {
  for (const Gate& gate : kGates) {
    SCOPED_TRACE(gate.n);
    ModuleHarness m("pfd");
    set_all_flags(m, 0.0);
    m.services.tokens[gate.flag] = 1.0;
    m.update();
    for (const Gate& other : kGates) EXPECT_EQ(hidden(m, other.n), other.flag != gate.flag) << other.n;
  }
}

TEST(PfdGates, HidingAReadoutLeavesTheRestOfTheChainDrawn) {
  ModuleHarness m("pfd");
  set_all_flags(m, 0.0);
  m.services.tokens[44] = 1.0; // glide-slope diamond shown
  m.update();
  for (int n = 1; n <= 27; ++n) {
    bool gated = false;
    for (const Gate& g : kGates) gated = gated || g.n == n;
    EXPECT_EQ(hidden(m, n), gated) << n;
  }
}

TEST(PfdGates, AGatedReadoutHidesBeforeTheFirstRefresh) {
  ModuleHarness m("pfd");
  set_all_flags(m, 1.0); // not yet fetched
  for (const Gate& g : kGates) {
    m.callback(g.n);
    EXPECT_TRUE(hidden(m, g.n)) << g.n;
  }
}

} // namespace
