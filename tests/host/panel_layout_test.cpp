// Panel layouts in panel.cfg style.
#include <gtest/gtest.h>

#include <stdexcept>

#include "panel/panel_layout.h"

namespace {

using namespace kestrin;

TEST(PanelLayout, ReadsWindowsAndGaugeLines) {
  const PanelLayout layout = parse_panel_cfg(R"([Window Titles]
Window00=Main
[Window00]
size_mm=640, 480   // the window
gauge00=pfd!kestrin, 10, 20
gauge01=beacon_light_switch!KESTRIN,300,400,34,84
; a comment
[Vcockpit01]
gauge00=ignored!x, 1, 2
[Window01]
gauge00=combi!kestrin, 0, 0, 95
)",
                                             "test.cfg");
  ASSERT_EQ(layout.windows.size(), 2u);
  const PanelWindow& main = layout.windows[0];
  EXPECT_EQ(main.name, "Window00");
  EXPECT_EQ(main.width, 640);
  EXPECT_EQ(main.height, 480);
  ASSERT_EQ(main.gauges.size(), 2u);
  EXPECT_EQ(main.gauges[0].module, "pfd");
  EXPECT_EQ(main.gauges[0].gauge, "kestrin");
  EXPECT_EQ(main.gauges[0].x, 10);
  EXPECT_EQ(main.gauges[0].width, 0) << "its own size";
  EXPECT_EQ(main.gauges[1].id, "gauge01");
  EXPECT_EQ(main.gauges[1].width, 34);
  EXPECT_EQ(main.gauges[1].height, 84);
  ASSERT_EQ(layout.windows[1].gauges.size(), 1u);
  EXPECT_EQ(layout.windows[1].gauges[0].width, 95);
}

TEST(PanelLayout, TheBuiltInPanelHoldsAllTwentyGauges) {
  const PanelLayout layout = parse_panel_cfg(default_panel_cfg(), "built-in");
  ASSERT_FALSE(layout.windows.empty());
  std::size_t gauges = 0;
  for (const PanelWindow& w : layout.windows) gauges += w.gauges.size();
  EXPECT_EQ(gauges, 20u);
}

TEST(PanelLayout, ErrorsNameTheFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[Window00]\ngauge00=pfd, 1, 2\n", "p.cfg:2: expected module!gauge, found 'pfd'"},
      {"[Window00]\ngauge00=pfd!kestrin, 1\n", "p.cfg:2: expected gauge00=module!gauge, x, y[, width[, height]]"},
      {"[Window00]\n\ngauge00=pfd!kestrin, 1, two\n", "p.cfg:3: 'two' is not a whole number"},
      {"[Window00]\ngauge00=pfd!kestrin, 1, 2, -5\n", "p.cfg:2: a gauge size cannot be negative"},
      {"[Window00]\nsize_mm=640\n", "p.cfg:2: size_mm needs width,height"},
      {"[Window00\n", "p.cfg:1: unclosed section name"},
      {"[Window00]\njunk\n", "p.cfg:2: expected key=value"},
      {"[Default View]\nX=1\n", "p.cfg: no [Window..] section"},
  };
  for (const Case& c : cases) {
    try {
      parse_panel_cfg(c.text, "p.cfg");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

} // namespace
