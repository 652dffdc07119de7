// The frame's service callback, seen through the frame probe: which service
// ids do gauge work, the refresh of the gauge variable table, the first-draw
// latch, and the format and gate callbacks as the modules are built.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "support/module_harness.h"

namespace {

using kestrin::testing::fixture_dir;
using kestrin::testing::ModuleHarness;

class Probe : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so the counters and the first-draw latch start
  // afresh every time.
  ModuleHarness probe{"frame_probe", fixture_dir()};

  // Running the callback of element 2 rewrites its text with the current counts. No service id is
  // sent, so reading the counts does not change them.
  std::string counts() {
    probe.callback(2);
    return probe.element_as<ELEMENT_STRING>(2)->string;
  }
  std::string text(int element) { return probe.element_as<ELEMENT_STRING>(element)->string; }
};

TEST_F(Probe, IgnoredServiceIdsChangeNothingAndCallNothing) {
  // The list holds the odd numbers between the working ids, 0 and 8, and both ends of the integer
  // range.
  for (SINT32 id : {0, 1, 3, 5, 7, 8, 9, 11, 13, 255, -1, -6, INT_MIN, INT_MAX}) {
    probe.service(id);
    // The call list is not cleared inside the loop, so the first id to fail here is the one that
    // made a call.
    EXPECT_TRUE(probe.services.calls.empty()) << "service " << id;
  }
  EXPECT_EQ(counts(), "install 0 initialize 0 update 0 reset 0 kill 0");
}

TEST_F(Probe, EachServiceRunsItsOwnGaugeWork) {
  struct Case {
    SINT32 service;
    const char* counts;
  };
  // One module runs through all the rows, so the counts add up: each row is the one before it with
  // one more counter at 1. The rows depend on their order.
  const Case cases[] = {
      {2, "install 1 initialize 0 update 0 reset 0 kill 0"},  {4, "install 1 initialize 1 update 0 reset 0 kill 0"},
      {6, "install 1 initialize 1 update 1 reset 0 kill 0"},  {10, "install 1 initialize 1 update 1 reset 1 kill 0"},
      {12, "install 1 initialize 1 update 1 reset 1 kill 1"},
  };
  for (const Case& c : cases) {
    probe.service(c.service);
    EXPECT_EQ(counts(), c.counts) << "after service " << c.service;
  }
}

TEST_F(Probe, PreUpdateRefreshesEveryGaugeVariableOnceInTableOrder) {
  probe.services.tokens = {{61, 250.0}, {74, 1.0}, {2, 7.0}};
  probe.service(6);
  const auto lookups = probe.services.calls_named("lookup_var");
  ASSERT_EQ(lookups.size(), 4u);
  EXPECT_EQ(probe.services.calls.size(), 4u);
  // The second record has token 0, which is absent from the token map above. It is looked up like
  // the others.
  const UINT32 tokens[] = {61, 0, 74, 2};
  for (std::size_t i = 0; i < lookups.size(); ++i) {
    EXPECT_EQ(lookups[i].token, tokens[i]);
    if (i > 0) {
      EXPECT_EQ(lookups[i].var, lookups[i - 1].var + 1) << "one record after the other, in table order";
    }
  }
  EXPECT_EQ(lookups[1].var->var_value, 0.0) << "a record without a token keeps 0.0";
  probe.service(6);
  // The harness keeps adding to its list: four lookups from the first pre-update and four from the
  // second.
  EXPECT_EQ(probe.services.calls_named("lookup_var").size(), 8u);
}

TEST(FrameService, EmptyGaugeVariableTableMakesNoHostCall) {
  ModuleHarness beacon("beacon_light_switch");
  beacon.service(6);
  beacon.service(10);
  EXPECT_TRUE(beacon.services.calls.empty());
}

TEST_F(Probe, FirstDrawResetRunsOnceEvenAcrossAKillAndASecondInstall) {
  probe.service(10); // before any update
  EXPECT_EQ(counts(), "install 0 initialize 0 update 0 reset 1 kill 0");
  probe.service(10);
  probe.service(12);
  // Service 2 or 4 is not sent by hand in this test, yet both the install and the initialize count
  // end at 1: install() runs both.
  probe.install();
  probe.service(6);
  probe.service(10);
  // Three draws were sent in all, one of them after the second install, and the reset count stays
  // at 1.
  EXPECT_EQ(counts(), "install 1 initialize 1 update 1 reset 1 kill 1");
}

TEST_F(Probe, FormatCallbacksPrintTheFloat32ValueAndReturnIt) {
  struct Case {
    double token_61;
    const char* whole;      // %.0f
    const char* tenths;     // %.1f
    const char* hundredths; // %.2f in
    const char* padded;     // %05.0f
    double returned;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 12345.4999 shows the two roundings: floats near it are about 0.001 apart, so it becomes
  // 12345.5, and %.0f then takes the tie to the even 12346. In the padded column the sign uses one
  // of the five places, as in -0500, and infinities are filled with spaces because the zero flag
  // does not apply to them.
  const Case cases[] = {
      {0.1, "0", "0.1", "0.10 in", "00000", 0.100000001490116119384765625},
      {2.5, "2", "2.5", "2.50 in", "00002", 2.5},           // ties to even
      {3.5, "4", "3.5", "3.50 in", "00004", 3.5},
      {0.25, "0", "0.2", "0.25 in", "00000", 0.25},         // 0.25 is exact: ties to even
      {0.125, "0", "0.1", "0.12 in", "00000", 0.125},
      {29.92, "30", "29.9", "29.92 in", "00030", 29.9200000762939453125},
      {12345.4999, "12346", "12345.5", "12345.50 in", "12346", 12345.5}, // rounded to FLOAT32 first
      {16777217.0, "16777216", "16777216.0", "16777216.00 in", "16777216", 16777216.0},
      {-500.0, "-500", "-500.0", "-500.00 in", "-0500", -500.0},
      {-0.01, "-0", "-0.0", "-0.01 in", "-0000", -0.00999999977648258209228515625},
      {1e39, "inf", "inf", "inf in", "  inf", inf}, // beyond FLOAT32
      {-inf, "-inf", "-inf", "-inf in", " -inf", -inf},
  };
  for (const Case& c : cases) {
    probe.services.tokens[61] = c.token_61;
    // The callbacks work on the refreshed variable, so a new token value has to pass through an
    // update before the texts are read.
    probe.update();
    EXPECT_EQ(text(3), c.whole) << c.token_61;
    EXPECT_EQ(text(4), c.tenths) << c.token_61;
    EXPECT_EQ(text(5), c.hundredths) << c.token_61;
    EXPECT_EQ(text(6), c.padded) << c.token_61;
    EXPECT_EQ(probe.callback(3), c.returned) << c.token_61;
  }
  // NaN stays out of the table because the comparison of the returned value with EXPECT_EQ would
  // fail.
  probe.services.tokens[61] = nan;
  probe.update();
  EXPECT_EQ(text(3), "nan");
  EXPECT_TRUE(std::isnan(probe.callback(3)));
}

TEST_F(Probe, TheWidestTextStaysInsideItsBuffer) {
  auto* wide = probe.element_as<ELEMENT_STRING>(7);
  // Filling the buffer with a known byte makes any write past the end of the text visible.
  std::memset(wide->string, 0x7F, ModuleHarness::kTextCapacity);
  EXPECT_EQ(probe.callback(7), 0.0);
  EXPECT_EQ(std::strlen(wide->string), 205u);
  EXPECT_EQ(std::string(wide->string).substr(0, 5), "A/THR");
  EXPECT_EQ(wide->string[204], '0');
  // The 205 characters take indexes 0 to 204 and the terminator takes 205, so every byte from 206
  // on must still hold the fill.
  for (std::size_t i = 206; i < ModuleHarness::kTextCapacity; ++i) ASSERT_EQ(wide->string[i], 0x7F) << "byte " << i;
}

TEST_F(Probe, VisibilityGateShowsOnlyAtExactlyOne) {
  auto* gated = probe.element_as<ELEMENT_STRING>(8);
  struct Case {
    double gate;
    bool hidden;
  };
  // 0.999999 and 2.0 show that the test is for equality, not a threshold. The last row returns to
  // 1.0 to prove that a hidden element is shown again.
  const Case cases[] = {{1.0, false}, {0.999999, true}, {2.0, true}, {0.0, true}, {-1.0, true},
                        {std::numeric_limits<double>::quiet_NaN(), true}, {1.0, false}};
  probe.services.tokens[61] = 0.5;
  for (const Case& c : cases) {
    probe.services.tokens[74] = c.gate;
    // Old text is planted before each update, so finding "0.500" afterwards proves a fresh write,
    // also on the rows where the element is hidden.
    std::strcpy(gated->string, "stale");
    probe.update();
    EXPECT_EQ((gated->header.image_flags & IMAGE_HIDDEN) != 0, c.hidden) << "gate " << c.gate;
    EXPECT_EQ(gated->header.image_flags & ~IMAGE_HIDDEN, IMAGE_FLAGS_DEFAULT) << "only the hidden bit changes";
    EXPECT_EQ(text(8), "0.500") << "the text is written whatever the gate";
  }
}

} // namespace
