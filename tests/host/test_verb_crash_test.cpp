// kestrin-panel test over gauges that crash: each crash is its test's
// failure, one line naming the gauge, element and routine, and the run goes
// on. Every case is a folder holding a test whose module crashes and a
// passing test on the frame probe after it, all run at once after a first
// passing test, so each crash is followed by a test that must still load,
// run and be judged as usual.
// --accept writes nothing for a test that crashed; the report and the JUnit
// file carry the crash. The Windows workbench runs the same table under Wine
// (KESTRIN_PANEL=tools/kestrin-wine, KESTRIN_FIXTURES its fixtures folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/scratch_path.h"
#include "support/workbench_command.h"

namespace kestrin {
namespace {

using testing::CommandResult;

struct CrashCase {
  const char* folder;
  const char* scenario;  // the test that crashes
  const char* panel_cfg; // beside it, where the scenario names one
  const char* line;      // its line after FAIL, up to the kind of fault, which each platform words its own way
  bool windows = true;   // its module is built for Windows too
};

// The frame probe and a module that crashes, side by side on a panel.cfg.
#define KESTRIN_PROBE_PANEL(crashing)                                                                                       \
  "[Window00]\nsize_mm=100,50\ngauge00=frame_probe!KESTRIN, 0, 0\ngauge01=" crashing "!KESTRIN, 40, 0\n"

const CrashCase kCases[] = {
    {"crash_in_update", R"({"gauges": ["broken_crash_in_update"], "script": [{"update": 3}]})", nullptr,
     "gauge00 (broken_crash_in_update) element 2: update_callback crashed ("},
    {"stack_overflow_on_click",
     R"({"gauges": ["broken_stack_overflow_on_click"],
         "script": [{"update": 1}, {"click": {"gauge": "broken_stack_overflow_on_click", "x": 5, "y": 5}}, {"update": 1}]})",
     nullptr, "gauge00 (broken_stack_overflow_on_click): mouse_function crashed ("},
    {"crash_in_service", R"({"gauges": ["broken_crash_in_service"], "script": [{"update": 1}]})", nullptr,
     "gauge00 (broken_crash_in_service): gauge_callback crashed ("},
    {"crash_in_init", R"({"gauges": ["broken_crash_in_init"], "script": [{"update": 1}]})", nullptr,
     "broken_crash_in_init: ModuleInit crashed ("},
    // A panel leaves out a gauge whose module does not load and runs on: the crash still fails the test.
    {"crash_in_init_on_a_panel", R"({"panel": "panel.cfg", "script": [{"update": 1}]})",
     KESTRIN_PROBE_PANEL("broken_crash_in_init"), "broken_crash_in_init: ModuleInit crashed ("},
    // In the module's start-up code, as the system loader maps it: a crash no module call contains.
    {"crash_in_constructor", R"({"gauges": ["broken_crash_in_constructor"], "script": [{"update": 1}]})", nullptr,
     "broken_crash_in_constructor: loading crashed ("},
    {"crash_in_constructor_on_a_panel", R"({"panel": "panel.cfg", "script": [{"update": 1}]})",
     KESTRIN_PROBE_PANEL("broken_crash_in_constructor"), "broken_crash_in_constructor: loading crashed ("},
    // After the last update and the kill, as the panel unloads its modules.
    {"crash_in_deinit", R"({"gauges": ["broken_crash_in_deinit"], "script": [{"update": 2}]})", nullptr,
     "broken_crash_in_deinit: ModuleDeinit crashed (", false},
};

constexpr const char* kPasses = R"({"gauges": ["frame_probe"], "script": [{"update": 2}]})";

std::string env_or(const char* name, const std::string& otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0 ? value : otherwise;
}

// What the run printed after "TEST: " on the test's line, or nothing when it has no line.
std::string line_of(const std::string& output, const std::string& test) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(test + ": ", 0) == 0) return line.substr(test.size() + 2);
  return "";
}

class TestVerbCrashes : public ::testing::Test {
protected:
  std::filesystem::path dir = scratch_path("test_verb_crashes");
  std::string program = env_or("KESTRIN_PANEL", std::string(KESTRIN_BIN_DIR) + "/kestrin-panel");
  std::string fixtures = env_or("KESTRIN_FIXTURES", KESTRIN_FIXTURE_DIR);
  // The cases whose modules this workbench's build has.
  std::vector<CrashCase> cases;

  void SetUp() override {
    const bool windows = std::getenv("KESTRIN_PANEL") != nullptr;
    for (const CrashCase& c : kCases)
      if (c.windows || !windows) cases.push_back(c);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "before");
    std::ofstream(dir / "before" / "passes.json") << kPasses;
    for (const CrashCase& c : cases) {
      std::filesystem::create_directories(dir / c.folder);
      std::ofstream(dir / c.folder / "crashes.json") << c.scenario;
      if (c.panel_cfg) std::ofstream(dir / c.folder / "panel.cfg") << c.panel_cfg;
      std::ofstream(dir / c.folder / "passes.json") << kPasses;
    }
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  CommandResult test(const std::string& args) {
    return testing::run_workbench("test . --gauges " + fixtures + " " + args, " 2>&1", dir.string(), program);
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The summary's counts: the first test and each case's second pass, each case's first fails.
  std::string summary(const std::string& tail) const {
    return ": " + std::to_string(cases.size() + 1) + " passed, " + std::to_string(cases.size()) + " failed" + tail + "\n";
  }
  void expect_crash_lines(const CommandResult& r) {
    for (const CrashCase& c : cases) {
      const std::string line = line_of(r.output, std::string(c.folder) + "/crashes");
      EXPECT_EQ(line.rfind("FAIL " + std::string(c.line), 0), 0u) << c.folder << "\n" << r.output;
      EXPECT_TRUE(line.ends_with(")")) << "one line, the crash's: " << line;
    }
    EXPECT_EQ(r.output.find("stopping"), std::string::npos) << "no crash report ends the run\n" << r.output;
  }
};

TEST_F(TestVerbCrashes, EachCrashFailsItsTestAloneAndNothingOfItIsAccepted) {
  const CommandResult accepted = test("--accept");
  EXPECT_EQ(accepted.status, 1) << accepted.output;
  expect_crash_lines(accepted);
  EXPECT_EQ(line_of(accepted.output, "before/passes").rfind("accepted (3 trace lines", 0), 0u) << accepted.output;
  for (const CrashCase& c : cases) {
    EXPECT_EQ(line_of(accepted.output, std::string(c.folder) + "/passes").rfind("accepted (3 trace lines", 0), 0u)
        << c.folder << "\n"
        << accepted.output;
    EXPECT_FALSE(std::filesystem::exists(dir / c.folder / "crashes.expect")) << c.folder;
  }
  const std::string tests = std::to_string(2 * cases.size() + 1);
  EXPECT_NE(accepted.output.find("\n" + tests + " tests, "), std::string::npos) << accepted.output;
  EXPECT_NE(accepted.output.find(summary(" (" + std::to_string(cases.size() + 1) + " accepted)")), std::string::npos)
      << accepted.output;

  const CommandResult r = test("--report report --junit report/junit.xml");
  EXPECT_EQ(r.status, 1) << r.output;
  expect_crash_lines(r);
  for (const CrashCase& c : cases)
    EXPECT_EQ(line_of(r.output, std::string(c.folder) + "/passes"), "pass (3 trace lines)") << c.folder << "\n" << r.output;
  EXPECT_EQ(line_of(r.output, "before/passes"), "pass (3 trace lines)") << r.output;
  EXPECT_NE(r.output.find(summary("")), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("report: report/index.html\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("JUnit XML: report/junit.xml\n"), std::string::npos) << r.output;

  const std::string page = read("report/index.html");
  const std::string junit = read("report/junit.xml");
  EXPECT_NE(junit.find("<testsuites name=\"kestrin-panel test\" tests=\"" + tests + "\" failures=\"" +
                       std::to_string(cases.size()) + "\" errors=\"0\""),
            std::string::npos)
      << junit;
  for (const CrashCase& c : cases) {
    const std::string name = std::string(c.folder) + "/crashes";
    const auto section = page.find("<h2>" + name + "<span class=\"badge\">FAIL</span></h2>");
    ASSERT_NE(section, std::string::npos) << name << "\n" << page;
    const std::string shown = page.substr(section, page.find("</section>", section) - section);
    EXPECT_NE(shown.find("<li>" + std::string(c.line)), std::string::npos) << shown;
    const auto testcase = junit.find("<testcase classname=\"" + std::string(c.folder) + "\" name=\"crashes\"");
    ASSERT_NE(testcase, std::string::npos) << name << "\n" << junit;
    const std::string failure = junit.substr(testcase, junit.find("</testcase>", testcase) - testcase);
    EXPECT_NE(failure.find("<failure message=\"" + std::string(c.line)), std::string::npos) << failure;
    EXPECT_NE(failure.find("\" type=\"crash\">"), std::string::npos) << failure;
  }
}

} // namespace
} // namespace kestrin
