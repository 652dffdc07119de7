// The soak: every gauge of the built-in panel, driven through many
// updates in which every variable they read takes hostile values (NaN,
// infinities, denormals, the ends of FLOAT64 and of 32-bit integers),
// clicked on every mouse rectangle and at random points, and drawn now and
// then. After every update each readout must end inside its text buffer and
// no gauge may have written past it: 100,000 updates, bounded in time,
// natively and under the sanitizers (the asan build).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <set>

#include "panel/panel.h"
#include "render/panel_renderer.h"
#include "sim/token_names.h"
#include "support/module_harness.h"

namespace {

using namespace kestrin;

// KESTRIN_SOAK_UPDATES=N soaks longer (or shorter, to look at one fault).
const int kUpdates = std::getenv("KESTRIN_SOAK_UPDATES") ? std::atoi(std::getenv("KESTRIN_SOAK_UPDATES")) : 100000;
// On a slow machine the soak stops here, having said how far it got.
constexpr auto kTimeBudget = std::chrono::seconds(600);

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kHostileValues[] = {
    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(), kInf, -kInf,
    std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(), 1e-310,
    std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(), 1e308, -1e308,
    2147483648.0, -2147483649.0, 2147483647.0, -2147483648.0, 4294967295.0, 4294967296.0, 9.3e18, -9.3e18,
    0.0, -0.0, 0.5, -0.5, 359.999999, 360.0, -360.0, 99999.5, -99999.5, 1e15, -1e15,
};
const std::int32_t kHostileIntegers[] = {0, 1, -1, 2, 3, 255, 256, 65535, 2147483647, -2147483647 - 1};

// Every token a gauge reads: the named ones and the element variables of every module.
std::set<UINT32> tokens_read(const Panel& panel) {
  std::set<UINT32> tokens{60, 320, 321};
  for (const TokenName& n : token_names()) tokens.insert(n.token);
  for (const auto& g : panel.gauges())
    for (ELEMENT_HEADER* e : g->elements)
      for (UINT32 token : kestrin::testing::element_tokens(e))
        if (token != 0) tokens.insert(token);
  return tokens;
}

TEST(Soak, EveryGaugeThroughHostileValuesAndClicks) {
  Sim sim;
  Panel panel(sim, kestrin::testing::gauge_dir());
  panel.add_layout(parse_panel_cfg(default_panel_cfg(), "the built-in panel"));
  ASSERT_EQ(panel.gauges().size(), kestrin::testing::modules_on_built_in_panel());
  const std::set<UINT32> token_set = tokens_read(panel);
  const std::vector<UINT32> tokens(token_set.begin(), token_set.end());

  std::mt19937_64 random(20261224);
  auto pick = [&random](auto& table) { return table[random() % std::size(table)]; };
  render::PanelRenderer renderer;
  const auto start = std::chrono::steady_clock::now();
  int updates = 0, clicks = 0, draws = 0, overruns = 0, unterminated = 0;
  for (; updates < kUpdates && std::chrono::steady_clock::now() - start < kTimeBudget; ++updates) {
    for (UINT32 token : tokens)
      sim.set_token(token, random() % 4 == 0 ? std::ldexp(static_cast<double>(random() % 2001) - 1000.0, random() % 40 - 20)
                                             : pick(kHostileValues));
    if (!sim.set_named("apu", pick(kHostileIntegers))) sim.own_named("apu", 0);
    panel.update();
    // Every mouse rectangle in turn, and a point anywhere on the window.
    for (const auto& g : panel.gauges()) {
      const MOUSERECT* rects = g->gauge().mouse_rect;
      for (int i = 0; rects != nullptr && rects[i].rect_type != MOUSE_RECT_EOL; ++i) {
        if (rects[i].rect_type != MOUSE_RECT_CHILD || (updates + i) % 7 != 0) continue;
        const PIXBOX& box = rects[i].relative_box;
        panel.click_gauge(g->id, box.x + static_cast<double>(random() % std::max<SINT32>(box.size_x, 1)),
                          box.y + static_cast<double>(random() % std::max<SINT32>(box.size_y, 1)));
        ++clicks;
      }
    }
    panel.click(static_cast<double>(random() % 1400), static_cast<double>(random() % 900));
    ++clicks;
    const UpdateRecord record = panel.take_record();
    for (const std::string& problem : record.problems) overruns += problem.find("ran past its buffer") != std::string::npos;
    for (const auto& g : panel.gauges())
      for (ELEMENT_HEADER* e : g->elements)
        if (e->element_type == ELEMENT_TYPE_STRING) {
          const char* text = reinterpret_cast<ELEMENT_STRING*>(e)->string;
          unterminated += std::memchr(text, 0, kTextBufferCapacity) == nullptr;
        }
    if (updates % 5000 == 0) {
      renderer.draw(panel, 0);
      ++draws;
    }
  }
  std::printf("soak: %d updates of %zu gauges, %d clicks, %d draws, %d overruns, %d unterminated readouts, %lld s\n",
              updates, panel.gauges().size(), clicks, draws, overruns, unterminated,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count()));
  EXPECT_EQ(overruns, 0);
  EXPECT_EQ(unterminated, 0);
  EXPECT_EQ(updates, kUpdates) << "the time budget ran out first";
}

} // namespace
