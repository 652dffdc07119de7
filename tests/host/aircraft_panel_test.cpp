// An aircraft's own panel folder on the workbench (tests/fixtures/panels/
// regional_jet: a panel.cfg with CR LF, tabs, comments and a byte-order mark,
// four windows, one of them a virtual cockpit, a background bitmap named in
// another letter case, a module that is not there and a gauge name the
// module does not hold): what runs, what is left out and said with its
// file:line, clicks in every window, and the pictures: the user's bitmap
// under the user's gauges and nothing the workbench adds.
#include <gtest/gtest.h>

#include "panel/panel.h"
#include "render/panel_renderer.h"
#include "support/module_harness.h"

namespace {

using namespace kestrin;
using render::Image;

const std::filesystem::path kPanelFolder = std::filesystem::path(KESTRIN_SOURCE_DIR) / "tests/fixtures/panels/regional_jet";

class AircraftPanel : public ::testing::Test {
protected:
  Sim sim;
  Panel panel{sim, kestrin::testing::gauge_dir()};
  PanelLayout layout = read_panel_cfg(kPanelFolder / "panel.cfg");
  void SetUp() override { panel.add_layout(layout); }

  Image draw(const std::string& window) {
    panel.update();
    render::RenderSettings settings;
    settings.report = [](const std::string& line) { ADD_FAILURE() << "reported: " << line; };
    render::PanelRenderer renderer(settings);
    renderer.draw(panel, require_window(panel.windows(), window));
    return renderer.image();
  }
};

TEST_F(AircraftPanel, TheGaugesThatCanRunRunAndTheRestAreSaidWithTheirLines) {
  const std::string cfg = (kPanelFolder / "panel.cfg").string();
  const std::vector<std::string>& warnings = panel.warnings();
  ASSERT_EQ(warnings.size(), 4u);
  auto said = [&](const std::string& start, const std::string& part) {
    for (const std::string& w : warnings)
      if (w.rfind(cfg + ":" + start, 0) == 0 && w.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(said("22: ", "'gauge01' is given again (line 19 holds it)"));
  EXPECT_TRUE(said("32: ", "Window02 background 'standby_panel.bmp' is not in the panel's folder"));
  EXPECT_TRUE(said("20: Window00/gauge02: ", "no module 'radar_altimeter'"));
  EXPECT_TRUE(said("21: Window00/gauge03 (stall_warning): ", "no gauge named 'warning_light'"));

  struct Placed {
    const char* id;
    const char* module;
    int width, height; // as drawn
  };
  const Placed placed[] = {
      {"Window00/gauge00", "pfd", 331, 396},  // PFD!kestrin: the module found in any case
      {"Window00/gauge01", "combi", 95, 95},  // a width alone keeps the gauge's aspect
      {"Window01/gauge00", "beacon_light_switch", 17, 42},
      {"Window01/gauge01", "seat_belts_switch", 34, 84},
      {"Window02/gauge00", "standby_attitude", 170, 170},
      {"VCockpit01/gauge00", "standby_compass", 180, 180},
      {"VCockpit01/gauge01", "beacon_light_switch", 17, 42},
  };
  ASSERT_EQ(panel.gauges().size(), std::size(placed));
  for (std::size_t i = 0; i < std::size(placed); ++i) {
    const GaugeInstance& g = *panel.gauges()[i];
    EXPECT_EQ(g.id, placed[i].id);
    EXPECT_EQ(g.module->name(), placed[i].module) << g.id;
    EXPECT_EQ(g.drawn_width(), placed[i].width) << g.id;
    EXPECT_EQ(g.drawn_height(), placed[i].height) << g.id;
  }

  struct Window {
    const char* which;
    int width, height;
  };
  const Window windows[] = {
      {"0", 800, 540},    // size_mm=800: the height from the 200 x 135 bitmap
      {"1", 200, 100},
      {"2", 170, 170},    // no size: as far as its gauge reaches
      {"vc01", 256, 256}, // the texture's size
  };
  for (const Window& w : windows)
    EXPECT_EQ(panel.window_size(require_window(panel.windows(), w.which)), std::pair(w.width, w.height)) << w.which;
}

TEST_F(AircraftPanel, ClicksReachGaugesInEveryWindow) {
  panel.update();
  panel.take_record();
  struct Click {
    const char* target;
    double x, y;
    const char* gauge; // the gauge whose mouse function ran
  };
  const Click clicks[] = {
      {"Window01/gauge00", 8, 20, "Window01/gauge00"},
      {"VCockpit01/gauge01", 8, 20, "VCockpit01/gauge01"},
      {"Window01", 18, 40, "Window01/gauge00"},   // a point of the window
      {"vc01", 208, 30, "VCockpit01/gauge01"},
      {"Window01/gauge01", 8, 20, "Window01/gauge01"}, // drawn at twice its size: the click in its own pixels
  };
  for (const Click& c : clicks) {
    const ClickOutcome outcome = panel.click_gauge(c.target, c.x, c.y);
    EXPECT_EQ(outcome.gauge, c.gauge) << c.target;
    EXPECT_GE(outcome.rect, 0) << c.target << ": on the lever";
    const UpdateRecord record = panel.take_record();
    ASSERT_FALSE(record.calls.empty()) << c.target;
    EXPECT_EQ(record.calls[0].gauge, c.gauge) << "the trace names the gauge by its window";
  }
  EXPECT_EQ(panel.find_gauge("gauge01"), nullptr) << "gauge01 is in three windows: it needs its window";
  EXPECT_EQ(panel.find_gauge("gauge02"), nullptr) << "left out";
  EXPECT_THROW(panel.click_gauge("Window05", 1, 1), std::runtime_error);
}

TEST_F(AircraftPanel, AWindowShowsItsOwnBitmapAndGaugesAndNothingTheWorkbenchAdds) {
  const Image main = draw("0");
  ASSERT_EQ(main.width(), 800);
  ASSERT_EQ(main.height(), 540);
  // The bitmap stretched four times: its upper and lower halves, its light frame.
  struct Pixel {
    int x, y;
    unsigned r, g, b;
  };
  const Pixel sheet[] = {
      {700, 100, 92, 98, 106}, {700, 500, 58, 62, 68}, {2, 270, 140, 146, 152},
      {31, 250, 92, 98, 106}, // where the built-in panel puts the screen's bezel round the PFD
      {30, 500, 58, 62, 68},
  };
  for (const Pixel& p : sheet) {
    const render::Pixel at = main.at(p.x, p.y);
    EXPECT_EQ(at, render::pixel(p.r, p.g, p.b)) << p.x << "," << p.y << ": " << render::red(at) << " "
                                                 << render::green(at) << " " << render::blue(at);
  }
  const Image overhead = draw("Window01");
  EXPECT_EQ(overhead.at(150, 50), 0u) << "no file=: nothing under the gauges";
  EXPECT_EQ(overhead.at(18, 90), 0u) << "no lettering under the switch";
  const Image vc = draw("vc01");
  EXPECT_EQ(vc.width(), 256);
  int card = 0;
  for (int y = 10; y < 190; ++y)
    for (int x = 10; x < 190; ++x) card += render::alpha(vc.at(x, y)) == 255;
  EXPECT_GT(card, 180 * 180 / 2) << "the compass card at its place on the texture";
}

} // namespace
