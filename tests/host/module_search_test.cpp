// Where a module named in a panel is looked for, and what the panel says
// when it is not there: both folders it looked in, the other platform's
// build found there instead, the nearest name; and the built-in panel, with
// only some modules built, naming the ones it leaves out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "panel/panel.h"
#include "panel/panel_folder.h"
#include "support/scratch_path.h"

namespace {

using namespace kestrin;
namespace fs = std::filesystem;

#if defined(_WIN32)
const std::string kOther = ".so", kOtherPlatform = "Linux";
#else
const std::string kOther = ".gau", kOtherPlatform = "Windows";
#endif

struct Folders {
  fs::path root = scratch_path(::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path gauges = root / "gauges", panel = root / "aircraft";
  Folders() {
    fs::remove_all(root);
    fs::create_directories(gauges);
    fs::create_directories(panel);
  }
  ~Folders() { fs::remove_all(root); }
  // Only a file's name matters to the search: an empty file stands in for a
  // module.
  void put(const fs::path& dir, const std::string& file) const { std::ofstream(dir / file) << ""; }
};

TEST(ModuleSearch, AModuleNotThereSaysWhereItLookedAndWhatItFound) {
  struct Case {
    const char* what;
    std::string module;
    std::vector<std::pair<bool, std::string>> files; // in the gauges folder (true) or the panel's
    std::string says;                                // {G} the gauges folder, {P} the panel's
    bool suggests;
  };
  const std::string so = kModuleSuffix;
  const Case cases[] = {
      {"nothing near",
       "radar_altimeter",
       {{true, "pfd" + so}},
       "radar_altimeter" + so +
           " is in neither {G} nor {P} (the panel's folder); the gauge is left "
           "out",
       false},
      {"the other platform's build in the gauges folder",
       "pfd",
       {{true, "pfd" + kOther}},
       "pfd" + so + " is in neither {G} nor {P} (the panel's folder); {G} holds pfd" + kOther + ", a module built for " +
           kOtherPlatform + ";",
       false},
      {"the other build in the panel's folder, in another case",
       "PFD",
       {{false, "Pfd" + kOther}},
       "; {P} holds Pfd" + kOther + ", a module built for " + kOtherPlatform + ";",
       false},
      {"a letter left out",
       "stall_warnig",
       {{true, "stall_warning" + so}, {true, "pfd" + so}},
       "; did you mean stall_warning?;",
       true},
      {"a letter changed in a short name", "pfx", {{false, "pfd" + so}}, "; did you mean pfd?;", true},
      {"a name three letters off", "abc", {{true, "pfd" + so}}, "(the panel's folder); the gauge is left out", false},
  };
  for (const Case& c : cases) {
    Folders f;
    for (const auto& [in_gauges, file] : c.files) f.put(in_gauges ? f.gauges : f.panel, file);
    PanelLayout layout = parse_panel_cfg("[Window00]\ngauge00=" + c.module + "!KESTRIN, 0, 0\n", "panel.cfg");
    layout.folder = f.panel;
    Sim sim;
    Panel panel(sim, f.gauges);
    panel.add_layout(layout);
    ASSERT_EQ(panel.warnings().size(), 1u) << c.what;
    std::string expected = c.says;
    for (const auto& [mark, dir] : {std::pair{std::string("{G}"), f.gauges}, std::pair{std::string("{P}"), f.panel}})
      for (std::size_t at; (at = expected.find(mark)) != std::string::npos;) expected.replace(at, mark.size(), dir.string());
    const std::string& w = panel.warnings().front();
    EXPECT_NE(w.find("no module '" + c.module + "': "), std::string::npos) << c.what << "\n" << w;
    EXPECT_NE(w.find(expected), std::string::npos) << c.what << "\n" << w << "\nwants: " << expected;
    EXPECT_EQ(w.find("did you mean") != std::string::npos, c.suggests) << c.what << "\n" << w;
  }
}

TEST(ModuleSearch, TheBuiltInPanelNamesTheModulesThatAreNotBuilt) {
  Folders f;
  fs::copy(fs::path(KESTRIN_TEST_GAUGE_DIR) / ("beacon_light_switch" + std::string(kModuleSuffix)),
           f.gauges / ("beacon_light_switch" + std::string(kModuleSuffix)));
  fs::copy(fs::path(KESTRIN_TEST_GAUGE_DIR) / "beacon_light_switch", f.gauges / "beacon_light_switch",
           fs::copy_options::recursive);
  Sim sim;
  Panel panel(sim, f.gauges);
  panel.add_layout(builtin_panel_layout(), true);
  ASSERT_EQ(panel.gauges().size(), 1u);
  ASSERT_EQ(panel.warnings().size(), 1u) << "one line for all of them";
  const std::string& w = panel.warnings().front();
  EXPECT_EQ(
      w.rfind("the built-in panel: 19 of its 20 modules are not built in " + f.gauges.string() + " (stall_warning, pfd, ",
              0),
      0u)
      << w;
  EXPECT_NE(w.find(", delayed_event); their gauges are left out"), std::string::npos) << w;
  EXPECT_EQ(w.find("beacon_light_switch"), std::string::npos) << w;

  // With every module there, nothing to say.
  Sim full_sim;
  Panel full(full_sim, KESTRIN_TEST_GAUGE_DIR);
  full.add_layout(builtin_panel_layout(), true);
  EXPECT_EQ(full.warnings(), std::vector<std::string>{});
}

} // namespace
