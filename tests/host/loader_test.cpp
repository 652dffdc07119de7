// The loader refuses what is not a module of ours with one clear line, and
// hands the panel-service table over before it calls anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "loader/gauge_module.h"
#include "panel/panel.h"
#include "support/module_harness.h"

namespace {

using namespace kestrin;
namespace fs = std::filesystem;

class Loader : public ::testing::Test {
protected:
  fs::path dir = fs::temp_directory_path() / ("kestrin-loader-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  // The loader's message for a file, or "" when it loads.
  static std::string load_error(const fs::path& path) {
    try {
      GaugeModule::load(path, panel_service_table());
    } catch (const LoadError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(Loader, RefusesBrokenModulesWithOneLine) {
  std::ofstream(dir / "notes.so") << "these are not the droids";
  std::ofstream(dir / "empty.so");
  struct Case {
    fs::path file;
    const char* message;
  };
  const fs::path fixtures = kestrin::testing::fixture_dir();
  const Case cases[] = {
      {dir / "missing.so", "missing.so: no such module file"},
      {dir / "notes.so", "notes.so: cannot load: not a shared library"},
      {dir / "empty.so", "empty.so: cannot load: not a shared library"},
      {fixtures / "broken_no_linkage.so", "broken_no_linkage: no Linkage export"},
      {fixtures / "broken_no_import_table.so", "broken_no_import_table: no ImportTable export"},
      {fixtures / "broken_module_version_0x700.so", "broken_module_version_0x700: module version 0x700 is not 0x800"},
      {fixtures / "broken_gauge_version_700.so", "broken_gauge_version_700: gauge header version 700 is not 800"},
      {fixtures / "broken_looped_chain.so", "broken_looped_chain: the element chain loops"},
  };
  for (const Case& c : cases) {
    const std::string error = load_error(c.file);
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  }
}

TEST_F(Loader, HandsOverTheServiceTableAndFindsBitmapsById) {
  auto module = GaugeModule::load(kestrin::testing::gauge_dir() / "beacon_light_switch.so", panel_service_table());
  EXPECT_EQ(module->import_table().panels.fnptr, reinterpret_cast<void*>(panel_service_table()));
  EXPECT_EQ(module->import_table().panels.fnID, 0x0Fu);
  EXPECT_EQ(module->bitmap_ids(), (std::vector<int>{256, 4352, 4353}));
  for (int id : {256, 4352, 4353}) {
    auto bytes = module->bitmap(id);
    ASSERT_TRUE(bytes.has_value()) << id;
    EXPECT_EQ((*bytes)[0], 40) << "a packed bitmap starts with its 40-byte header";
  }
  EXPECT_FALSE(module->bitmap(257).has_value());
}

TEST_F(Loader, AGaugeWithoutItsRootBitmapIsRefused) {
  // The module alone, without the resource folder beside it.
  fs::copy_file(kestrin::testing::gauge_dir() / "beacon_light_switch.so", dir / "beacon_light_switch.so");
  Sim sim;
  Panel panel(sim, dir);
  try {
    panel.add_gauge(GaugePlacement{"gauge00", "beacon_light_switch", "", 0, 0, 0, 0});
    FAIL() << "loaded a gauge without bitmaps";
  } catch (const LoadError& e) {
    EXPECT_STREQ(e.what(), "gauge00 (beacon_light_switch): bitmap 256, which gives the gauge its size, is missing");
  }
}

TEST_F(Loader, APanelNamingAnotherGaugeIsRefused) {
  Sim sim;
  Panel panel(sim, kestrin::testing::gauge_dir());
  try {
    panel.add_gauge(GaugePlacement{"gauge03", "beacon_light_switch", "beacon", 0, 0, 0, 0});
    FAIL();
  } catch (const LoadError& e) {
    EXPECT_STREQ(e.what(), "gauge03 (beacon_light_switch): the module has no gauge named 'beacon' (its gauge is 'KESTRIN')");
  }
}

TEST_F(Loader, AResourceScriptLineItCannotReadIsNamed) {
  fs::copy_file(kestrin::testing::gauge_dir() / "beacon_light_switch.so", dir / "beacon_light_switch.so");
  fs::create_directories(dir / "beacon_light_switch");
  std::ofstream(dir / "beacon_light_switch" / "beacon_light_switch.rc") << "256 BITMAP \"256.bmp\"\nlever ICON x\n";
  const std::string error = load_error(dir / "beacon_light_switch.so");
  EXPECT_NE(error.find("beacon_light_switch.rc:2: expected <id> BITMAP \"<file>\""), std::string::npos) << error;
}

} // namespace
