// The loader refuses what is not a module of ours with one clear line,
// hands the panel-service table over before it calls anything, and loads
// every module from a copy of its own, which it leaves nowhere behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "loader/gauge_module.h"
#include "panel/panel.h"
#include "support/module_harness.h"
#include "support/workbench_command.h"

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
  // The first kilobytes of a good module, and a Windows module under a Linux name.
  std::ifstream good(kestrin::testing::gauge_dir() / "beacon_light_switch.so", std::ios::binary);
  std::string bytes(6000, '\0');
  good.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(dir / "cut.so", std::ios::binary) << bytes;
  std::ofstream(dir / "windows.so", std::ios::binary) << std::string("MZ") + std::string(200, '\0');
  const Case cases[] = {
      {dir / "missing.so", "missing.so: no such module file"},
      {dir, ": a folder, not a module file"},
      {dir / "cut.so", "cut.so: cannot load: cut short: its loaded segment"},
      {dir / "windows.so", "windows.so: cannot load: a module built for Windows"},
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
  std::ofstream(dir / "beacon_light_switch" / "beacon_light_switch.rc")
      << "256 BITMAP \"256.bmp\"\n4352 BITMAP DISCARDABLE\n";
  const std::string error = load_error(dir / "beacon_light_switch.so");
  EXPECT_NE(error.find("beacon_light_switch.rc:2: expected the file name after BITMAP"), std::string::npos) << error;
}

// What the module runs from is the workbench's copy: the author's file may
// be rewritten in place (as cp does), or removed, while the module is loaded.
TEST_F(Loader, TheAuthorsFileRewrittenOrRemovedLeavesTheLoadedModuleAsItWas) {
  const fs::path from = kestrin::testing::gauge_dir();
  fs::copy_file(from / "beacon_light_switch.so", dir / "beacon_light_switch.so");
  fs::copy(from / "beacon_light_switch", dir / "beacon_light_switch", fs::copy_options::recursive);
  auto module = GaugeModule::load(dir / "beacon_light_switch.so", panel_service_table());
  const auto root = module->bitmap(256);
  const auto size = fs::file_size(dir / "beacon_light_switch.so");
  {
    // In place: the same file, its bytes overwritten.
    std::fstream rewrite(dir / "beacon_light_switch.so", std::ios::in | std::ios::out | std::ios::binary);
    rewrite << std::string(size, 'x');
    std::ofstream(dir / "beacon_light_switch" / "256.bmp", std::ios::binary | std::ios::trunc) << "no longer a bitmap";
  }
  EXPECT_STREQ(module->gauge().gauge_name, "KESTRIN") << "the module's data is its own copy's";
  EXPECT_EQ(module->bitmap(256), root) << "the bitmaps are the ones read at load";
  fs::remove_all(dir / "beacon_light_switch");
  fs::remove(dir / "beacon_light_switch.so");
  EXPECT_STREQ(module->gauge().gauge_name, "KESTRIN");
}

// The copies' folder is the workbench's own: gone when it ends, also after
// a crash report, and one a killed workbench left behind goes at the next start.
TEST_F(Loader, TheWorkbenchLeavesNoCopyBehind) {
  const fs::path temp = dir / "temp";
  fs::create_directories(temp);
  // A folder whose workbench is gone, and one whose workbench lives (this test holds its owner file).
  for (const char* name : {"kestrin-modules-1-gone", "kestrin-modules-2-alive"}) {
    fs::create_directories(temp / name);
    std::ofstream(temp / name / "owner");
    std::ofstream(temp / name / "7-pfd.so") << "a copy";
  }
  const int alive = open((temp / "kestrin-modules-2-alive" / "owner").c_str(), O_RDWR);
  ASSERT_EQ(flock(alive, LOCK_EX), 0);
  const std::string fixtures = kestrin::testing::fixture_dir().string();
  struct Case {
    std::string args;
    int status;
  };
  const Case cases[] = {
      {"inspect " + (kestrin::testing::gauge_dir() / "beacon_light_switch.so").string(), 0},
      {"trace --gauge " + fixtures + "/broken_crash_in_update.so", 3},
      {"trace --gauge " + fixtures + "/broken_no_linkage.so", 1},
  };
  setenv("TMPDIR", temp.c_str(), 1);
  for (const Case& c : cases) {
    const auto r = kestrin::testing::run_workbench(c.args, " >/dev/null 2>&1");
    EXPECT_EQ(r.status, c.status) << c.args;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"kestrin-modules-2-alive"}) << c.args;
  }
  unsetenv("TMPDIR");
  close(alive);
}

} // namespace
