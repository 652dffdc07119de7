// Panel layouts as aircraft write their panel.cfg: the file's own ways
// (byte-order mark, CR LF, tabs, comments, names in any case), the window
// keys kept, virtual cockpits, warnings the panel runs with, and every error
// of a file named with its file:line in one pass.
#include <gtest/gtest.h>

#include <stdexcept>

#include "panel/module_manifest.h"
#include "panel/panel_layout.h"

namespace {

using namespace kestrin;

TEST(PanelLayout, ReadsAFileAsAircraftWriteIt) {
  // The adjacent literals join into one text. The hex escape for the last byte of the mark ends at
  // the slash; a hex digit straight after it would be read as part of the escape.
  const PanelLayout layout = parse_panel_cfg("\xEF\xBB\xBF// written by hand\r\n"
                                             "[Window Titles]\r\n"
                                             "Window00=Main Panel ; the captain's\r\n"
                                             "window01=Overhead\r\n"
                                             "[VIEWS]\r\n"
                                             "VIEW_FORWARD_WINDOWS=MAIN_PANEL,OVERHEAD\r\n"
                                             "[WINDOW00]\r\n"
                                             "file=Panel.bmp\t\t; under the gauges\r\n"
                                             "size_mm=640, 480   // the window\r\n"
                                             "position=7\r\n"
                                             "visible=1\r\n"
                                             "ident=MAIN_PANEL\r\n"
                                             "zorder=2\r\n"
                                             "gauge00=PFD!kestrin,\t10,\t20\r\n"
                                             "Gauge01=beacon_light_switch!KESTRIN,300,400,34,84\r\n"
                                             "; a comment\r\n"
                                             "[Vcockpit01]\r\n"
                                             "size_mm=1024,1024\r\n"
                                             "pixel_size=512,256\r\n"
                                             "texture=$VC01\r\n"
                                             "gauge00=combi!kestrin, 1, 2\r\n"
                                             "[Window01]\r\n"
                                             "size_mm=300\r\n"
                                             "gauge00=combi!kestrin, 0, 0, 95\r\n"
                                             "[Default View]\r\n"
                                             "X=0\r\n",
                                             "test.cfg");
  // The titles, views and default view sections make no window. The three that do stay in file
  // order, so the virtual cockpit sits at index 1, between Window00 and Window01. The assertion
  // stops the test before the indexing below could run past the list.
  ASSERT_EQ(layout.windows.size(), 3u);
  // Names in mixed case and the [Default View] section are accepted without a warning.
  EXPECT_TRUE(layout.warnings.empty());
  const PanelWindow& main = layout.windows[0];
  // The section is written [WINDOW00]; the layout holds the name in one fixed spelling, whatever
  // the case in the file.
  EXPECT_EQ(main.name, "Window00");
  // The text from the semicolon on is dropped, along with the space before it.
  EXPECT_EQ(main.title, "Main Panel");
  EXPECT_EQ(main.width, 640);
  EXPECT_EQ(main.height, 480);
  EXPECT_EQ(main.background_file, "Panel.bmp");
  // Position, visible, ident and zorder are kept as the text of the file, not turned into numbers.
  EXPECT_EQ(main.position, "7");
  EXPECT_EQ(main.visible, "1");
  EXPECT_EQ(main.ident, "MAIN_PANEL");
  EXPECT_EQ(main.zorder, "2");
  EXPECT_FALSE(main.decorated) << "a panel.cfg's window shows what the file gives it";
  ASSERT_EQ(main.gauges.size(), 2u);
  // A module's name keeps the case the file gives it, unlike window names and gauge ids.
  EXPECT_EQ(main.gauges[0].module, "PFD");
  EXPECT_EQ(main.gauges[0].gauge, "kestrin");
  EXPECT_EQ(main.gauges[0].x, 10);
  EXPECT_EQ(main.gauges[0].y, 20);
  EXPECT_EQ(main.gauges[0].width, 0) << "its own size";
  // Written Gauge01 in the file; ids are held in lower case.
  EXPECT_EQ(main.gauges[1].id, "gauge01");
  EXPECT_EQ(main.gauges[1].width, 34);
  EXPECT_EQ(main.gauges[1].height, 84);
  EXPECT_EQ(layout.gauge_lines.at("Window00/gauge01"), "test.cfg:15");

  const PanelWindow& vc = layout.windows[1];
  EXPECT_EQ(vc.name, "VCockpit01");
  EXPECT_TRUE(vc.virtual_cockpit);
  // The section gives both size_mm 1024,1024 and pixel_size 512,256, and pixel_size decides.
  EXPECT_EQ(vc.width, 512) << "drawn at its texture's size";
  EXPECT_EQ(vc.height, 256);
  EXPECT_EQ(vc.texture, "$VC01");
  ASSERT_EQ(vc.gauges.size(), 1u);

  const PanelWindow& overhead = layout.windows[2];
  // The title was given under window01 and finds its way to [Window01], so titles are matched to
  // windows without regard to case.
  EXPECT_EQ(overhead.title, "Overhead");
  EXPECT_EQ(overhead.width, 300);
  EXPECT_EQ(overhead.height, 0) << "a width alone: the height is found later";
  // The number of gauges is not asserted for this window, so at() is used: it throws on a missing
  // entry where an index would read out of bounds.
  EXPECT_EQ(overhead.gauges.at(0).width, 95);
  EXPECT_EQ(overhead.gauges.at(0).height, 0) << "keeps the gauge's aspect";

  ASSERT_EQ(layout.views.size(), 1u);
  EXPECT_EQ(layout.views[0].first, "VIEW_FORWARD_WINDOWS");
  // The value is kept whole, commas included; it is not split into window names here.
  EXPECT_EQ(layout.views[0].second, "MAIN_PANEL,OVERHEAD");
}

// The module list's places, in its order, each under its module's gauge name.
TEST(PanelLayout, TheBuiltInPanelPlacesTheModulesOfTheListAndIsDecorated) {
  const PanelLayout layout = builtin_panel_layout();
  ASSERT_EQ(layout.windows.size(), 1u);
  EXPECT_TRUE(layout.windows[0].decorated);
  std::vector<std::string> placed, listed;
  // Each gauge becomes one line of text holding its id, module, gauge name and place, so a single
  // comparison covers all of them and their order, and a failure prints readable lines.
  for (const GaugePlacement& g : layout.windows[0].gauges)
    placed.push_back(g.id + " " + g.module + "!" + g.gauge + " " + std::to_string(g.x) + "," + std::to_string(g.y));
  for (const ModuleRow& m : module_manifest()) {
    if (!m.on_panel) continue;
    // Numbers come from the rows listed so far, so a row that is not on the panel uses none up and
    // the ids run without gaps. They are padded to two digits: 9 gives gauge09 and 10 gives
    // gauge10.
    const std::string number = std::to_string(listed.size());
    listed.push_back("gauge" + std::string(number.size() < 2 ? "0" : "") + number + " " + std::string(m.name) + "!" +
                     std::string(m.gauge) + " " + std::to_string(m.x) + "," + std::to_string(m.y));
  }
  EXPECT_EQ(placed, listed);
}

TEST(PanelLayout, AKeyOrSectionGivenTwiceIsAWarningAndTheFirstHolds) {
  const PanelLayout layout = parse_panel_cfg("[Window00]\n"
                                             "gauge00=pfd!kestrin, 1, 2\n"
                                             "GAUGE00=combi!kestrin, 3, 4\n"
                                             "[Window00]\n"
                                             "gauge01=combi!kestrin, 5, 6\n",
                                             "p.cfg");
  ASSERT_EQ(layout.windows.size(), 1u);
  // The repeated [Window00] is dropped with everything in it, so its gauge01 is not added to the
  // first section even though that id was still free.
  ASSERT_EQ(layout.windows[0].gauges.size(), 1u);
  EXPECT_EQ(layout.windows[0].gauges[0].module, "pfd");
  // GAUGE00 counts as a repeat of gauge00 because keys are compared without case. A repeated
  // section gives one warning at its header and none for the lines inside it.
  EXPECT_EQ(layout.warnings, (std::vector<std::string>{
                                 "p.cfg:3: 'gauge00' is given again (line 2 holds it); this line is ignored",
                                 "p.cfg:4: [Window00] is given again (line 1 holds it); this section is ignored"}));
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
      {"[Window00]\nsize_mm=640,480,3\n", "p.cfg:2: size_mm needs width[,height]"},
      {"[VCockpit01]\npixel_size=512\n", "p.cfg:2: pixel_size needs width,height"},
      {"[Window00]\n[Window01\n", "p.cfg:2: unclosed section name"},
      {"[Window00]\njunk\n", "p.cfg:2: expected key=value"},
      {"[Default View]\nX=1\n", "p.cfg: no [Window..] section"},
      // Places and sizes beyond the panel would wrap the arithmetic that places and hits gauges.
      {"[Window00]\ngauge00=pfd!kestrin, 2147483647, 0\n", "p.cfg:2: x 2147483647 is outside the panel (-16384 to 16384)"},
      {"[Window00]\ngauge00=pfd!kestrin, 0, -2147483648\n", "p.cfg:2: y -2147483648 is outside the panel (-16384 to 16384)"},
      {"[Window00]\ngauge00=pfd!kestrin, 0, 0, 16385\n", "p.cfg:2: width 16385 is outside the panel (0 to 16384)"},
      {"[Window00]\ngauge00=pfd!kestrin, 0, 0, 10, 99999999999\n", "p.cfg:2: height 99999999999 is outside the panel (0 to 16384)"},
      {"[Window00]\nsize_mm=2147483647,10\n", "p.cfg:2: size_mm width 2147483647 is outside the panel (1 to 16384)"},
  };
  for (const Case& c : cases) {
    try {
      parse_panel_cfg(c.text, "p.cfg");
      // Reached only when the parse did not throw. It records the failure without leaving the
      // test, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const PanelCfgError& e) {
      // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(PanelLayout, EveryProblemOfAFileInOnePass) {
  try {
    parse_panel_cfg("[Window00]\n"
                    "gauge00=pfd!kestrin, x, 0\n"
                    "gauge01=pfd!kestrin, 0, 0\n"
                    "gauge01=combi!kestrin, 0, 0\n"
                    "gauge02=combi, 0, 0\n"
                    "[Window01]\n"
                    "gauge00=combi!kestrin, 0, 99999\n",
                    "p.cfg");
    ADD_FAILURE() << "accepted";
  } catch (const PanelCfgError& e) {
    EXPECT_EQ(e.errors(), (std::vector<std::string>{"p.cfg:2: 'x' is not a whole number",
                                                    "p.cfg:5: expected module!gauge, found 'combi'",
                                                    "p.cfg:7: y 99999 is outside the panel (-16384 to 16384)"}));
    EXPECT_EQ(e.warnings(),
              (std::vector<std::string>{"p.cfg:4: 'gauge01' is given again (line 3 holds it); this line is ignored"}));
  }
}

TEST(PanelLayout, WindowsAreNamedByNumberOrVirtualCockpit) {
  // Sections without any keys still make windows. The numbers 0, 2 and 10 differ from the indexes
  // 0, 1 and 3, so a lookup by position would show up as a failure.
  const PanelLayout layout = parse_panel_cfg("[Window00]\n[Window02]\n[VCockpit01]\n[Window10]\n", "p.cfg");
  struct Case {
    const char* which;
    int index;
  };
  // A bare number means a Window section with that number, with leading zeros and case ignored:
  // "2", "02" and "WINDOW2" all give index 1. "1" finds nothing, although index 1 exists and there
  // is a VCockpit01, because a cockpit needs its vc or vcockpit prefix.
  const Case cases[] = {{"0", 0},        {"2", 1},         {"02", 1}, {"Window02", 1}, {"WINDOW2", 1}, {"vc01", 2},
                        {"VC1", 2},      {"vcockpit01", 2}, {"10", 3}, {"1", -1},       {"vc02", -1},   {"main", -1}};
  for (const Case& c : cases) EXPECT_EQ(find_window(layout.windows, c.which), c.index) << c.which;
  EXPECT_EQ(require_window(layout.windows, ""), 0) << "the first";
  try {
    require_window(layout.windows, "5");
    ADD_FAILURE() << "found window 5";
  } catch (const std::runtime_error& e) {
    // Where find_window answers -1, require_window throws, and its message lists the windows in
    // file order so that the user can pick one.
    EXPECT_STREQ(e.what(), "the panel has no window '5'; its windows: Window00, Window02, VCockpit01, Window10");
  }
}

} // namespace
