// The panel.cfg excerpt that the package ships, written from the module list
// into package/panel.cfg.in: it places every module as the built-in panel
// does, names each gauge as its module spells it, and holds only lines a
// simulator's panel.cfg reader takes: comments on lines of their own, section
// names, and key=value lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "panel/module_manifest.h"
#include "panel/panel_layout.h"
#include "support/module_harness.h"

namespace {

using namespace kestrin;
namespace fs = std::filesystem;

const fs::path kExcerpt = KESTRIN_PANEL_EXCERPT;

std::string excerpt_text() {
  std::ifstream in(kExcerpt);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PanelExcerpt, PlacesEveryGaugeAsTheBuiltInPanel) {
  const PanelLayout excerpt = read_panel_cfg(kExcerpt);
  const PanelLayout built_in = parse_panel_cfg(default_panel_cfg(), "built-in panel");
  ASSERT_EQ(excerpt.windows.size(), built_in.windows.size());
  for (std::size_t w = 0; w < built_in.windows.size(); ++w) {
    const PanelWindow& ours = excerpt.windows[w];
    const PanelWindow& theirs = built_in.windows[w];
    EXPECT_EQ(ours.name, theirs.name);
    EXPECT_EQ(ours.width, theirs.width) << ours.name;
    EXPECT_EQ(ours.height, theirs.height) << ours.name;
    ASSERT_EQ(ours.gauges.size(), theirs.gauges.size()) << ours.name;
    for (std::size_t i = 0; i < theirs.gauges.size(); ++i) {
      const GaugePlacement& a = ours.gauges[i];
      const GaugePlacement& b = theirs.gauges[i];
      EXPECT_EQ(a.id, b.id);
      EXPECT_EQ(a.module, b.module) << a.id;
      EXPECT_EQ(a.gauge, b.gauge) << a.id;
      EXPECT_EQ(std::make_pair(a.x, a.y), std::make_pair(b.x, b.y)) << a.id << " " << a.module;
      EXPECT_EQ(std::make_pair(a.width, a.height), std::make_pair(b.width, b.height)) << a.id << " " << a.module;
    }
  }
}

// Every module the list places is on the panel once, under the gauge name the
// module carries, letter for letter.
TEST(PanelExcerpt, NamesEveryModuleOnceAsItsGaugeIsNamed) {
  std::set<std::string> listed;
  for (const ModuleRow& row : module_manifest())
    if (row.on_panel) listed.insert(std::string(row.name));

  std::set<std::string> placed;
  for (const PanelWindow& window : read_panel_cfg(kExcerpt).windows)
    for (const GaugePlacement& g : window.gauges) {
      EXPECT_TRUE(placed.insert(g.module).second) << g.module << " is placed twice";
      if (!listed.count(g.module)) continue;
      kestrin::testing::ModuleHarness module(g.module);
      EXPECT_EQ(g.gauge, module.gauge().gauge_name) << g.id << " " << g.module;
    }
  EXPECT_EQ(placed, listed);
}

// Merged as a window of its own, the excerpt's window opens where and when
// it says, under a number of its own, over a background of its own: without
// one the window is see-through and the display's white readouts vanish over
// the scenery.
TEST(PanelExcerpt, ItsWindowHasABackgroundAPlaceAndANumber) {
  const PanelLayout excerpt = read_panel_cfg(kExcerpt);
  ASSERT_FALSE(excerpt.windows.empty());
  for (const PanelWindow& w : excerpt.windows) {
    EXPECT_FALSE(w.background_file.empty()) << w.name << ": no file=";
    EXPECT_TRUE(w.position.has_value()) << w.name << ": no position=";
    EXPECT_EQ(w.visible, "1") << w.name << ": visible=";
    EXPECT_TRUE(w.ident.has_value()) << w.name << ": no ident=";
    EXPECT_FALSE(w.title.empty()) << w.name << ": no title in [Window Titles], the Views menu's name for it";
  }
}

// Line shapes a panel.cfg reader takes. A comment never follows a value on its
// line, and gauge lines are numbered from 00 without gaps in each window.
TEST(PanelExcerpt, HoldsOnlyLinesASimulatorReads) {
  struct Shape {
    const char* what;
    std::regex pattern;
  };
  const Shape shapes[] = {
      {"blank", std::regex(R"()")},
      {"comment", std::regex(R"(//.*)")},
      {"section", std::regex(R"(\[(Window Titles|Window[0-9]{2})\])")},
      {"window title", std::regex(R"(Window[0-9]{2}=[A-Za-z0-9 ]+)")},
      {"window size", std::regex(R"(size_mm=[0-9]+,[0-9]+)")},
      {"window background", std::regex(R"(file=[a-z0-9_]+\.bmp)")},
      {"window place", std::regex(R"(position=[0-8])")},
      {"window shown at the start", std::regex(R"(visible=[01])")},
      {"window number", std::regex(R"(ident=[0-9]+)")},
      {"gauge", std::regex(R"(gauge[0-9]{2}=[a-z0-9_]+![A-Za-z]+, [0-9]+, [0-9]+(, [0-9]+, [0-9]+)?)")},
  };
  const std::regex gauge_number(R"(^gauge([0-9]+)=)");
  std::istringstream in(excerpt_text());
  std::string line;
  int next_gauge = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = "panel.cfg:" + std::to_string(number) + ": " + line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << where << " (the package writes the line ends)";
    EXPECT_EQ(line.find('\t'), std::string::npos) << where;
    const bool known = std::any_of(std::begin(shapes), std::end(shapes),
                                   [&](const Shape& s) { return std::regex_match(line, s.pattern); });
    EXPECT_TRUE(known) << where << ": not a line a panel.cfg reader takes";
    std::smatch m;
    if (line.starts_with("[")) next_gauge = 0;
    if (std::regex_search(line, m, gauge_number)) {
      EXPECT_EQ(std::stoi(m[1].str()), next_gauge) << where;
      next_gauge = std::stoi(m[1].str()) + 1;
    }
  }
}

} // namespace
