// kestrin-panel test as an author runs it: a missing expectation fails,
// --accept writes what is missing or differs and says so, a trace or a
// picture that differs fails naming where, the settings loosen or narrow
// what is compared, a kept expectation the run no longer makes fails, tests
// are found in folders of them, and the report and the JUnit file say it all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "render/image.h"
#include "support/scratch_path.h"
#include "support/workbench_command.h"

namespace kestrin {
namespace {

using testing::CommandResult;
using testing::run_workbench;

// The beacon switch clicked up: one picture at the end.
constexpr const char* kScenario = R"({"gauges": ["beacon_light_switch"],
  "script": [{"update": 1}, {"click": {"gauge": "beacon_light_switch", "x": 5, "y": 10}}, {"update": 1},
             {"expect_picture": "up"}]})";

// Each test gets a folder of its own, writes scenarios, settings and expectations into it, runs
// the real command there and checks its exit status, its output and the files it leaves. Names
// given to write, read and test are all relative to that folder, so the paths in the expected
// messages are relative too.
class TestVerb : public ::testing::Test {
protected:
  std::filesystem::path dir =
      scratch_path(std::string("test_verb_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    // A run that was killed never reached TearDown; a kept expectation left over from it would let
    // a test pass that must first fail as missing.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void write(const std::string& name, const std::string& text) {
    // The name may carry folders, as flights/climb/scenario.json does; for a plain name the parent
    // is dir itself, and creating a folder that exists is no error.
    std::filesystem::create_directories((dir / name).parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the command runs.
    std::ofstream(dir / name) << text;
  }
  std::string read(const std::string& name) {
    // A file that can't be opened reads as empty text, so a report that was not written shows up
    // as a failed find.
    std::ifstream in(dir / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The arguments are pasted in as they stand, so several paths and options go in one string.
  // Standard error is joined to standard output, so one search covers results and complaints
  // alike.
  CommandResult test(const std::string& args) {
    return run_workbench("test " + args + " --gauges " + KESTRIN_TEST_GAUGE_DIR, " 2>&1", dir.string());
  }
};

TEST_F(TestVerb, AMissingExpectationFailsAcceptWritesItAndThenTheTestPasses) {
  write("clicks.json", kScenario);
  const CommandResult missing = test("clicks.json");
  EXPECT_EQ(missing.status, 1) << missing.output;
  // Two expectations are missing, the trace and the picture up; the line names the first and
  // counts the other.
  EXPECT_NE(
      missing.output.find("clicks: FAIL no expected trace clicks.expect/trace.jsonl (--accept writes it) (and 1 more)"),
      std::string::npos)
      << missing.output;
  // The summary is checked in two pieces, leaving open what stands between them.
  EXPECT_NE(missing.output.find("1 test, "), std::string::npos);
  EXPECT_NE(missing.output.find(": 0 passed, 1 failed"), std::string::npos) << missing.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "clicks.expect")) << "only --accept writes";

  const CommandResult accepted = test("clicks.json --accept");
  EXPECT_EQ(accepted.status, 0) << accepted.output;
  // One string across the line break also fixes the order: the trace first, the picture right
  // after it.
  EXPECT_NE(accepted.output.find("  wrote clicks.expect/trace.jsonl\n  wrote clicks.expect/up.png"), std::string::npos)
      << accepted.output;
  const auto up = render::read_png(dir / "clicks.expect/up.png");
  ASSERT_TRUE(up);
  EXPECT_EQ(up->width(), 17);

  const CommandResult passed = test("clicks.json");
  EXPECT_EQ(passed.status, 0) << passed.output;
  EXPECT_NE(passed.output.find("clicks: pass (4 trace lines, 1 picture)"), std::string::npos) << passed.output;
  // Accepting compares before it writes, so a second accept straight after a passing run leaves
  // the files alone.
  const CommandResult again = test("clicks.json --accept");
  EXPECT_EQ(again.output.find("wrote"), std::string::npos) << "nothing differs, nothing is written\n" << again.output;
}

TEST_F(TestVerb, ATraceOrAPictureThatDiffersFailsSayingWhere) {
  write("clicks.json", kScenario);
  ASSERT_EQ(test("clicks.json --accept").status, 0);
  const std::string trace = read("clicks.expect/trace.jsonl");
  // The lever expected down after the click: the trace and the picture say otherwise.
  std::string down = trace;
  const auto at = down.find(R"("values":[1])");
  ASSERT_NE(at, std::string::npos);
  down.replace(at, 12, R"("values":[0])");
  write("clicks.expect/trace.jsonl", down);
  auto picture = render::read_png(dir / "clicks.expect/up.png");
  ASSERT_TRUE(picture);
  picture->set(3, 4, render::pixel(255, 0, 255));
  // A result that tests false means the picture was written.
  ASSERT_FALSE(render::write_png(dir / "clicks.expect/up.png", *picture));

  const CommandResult r = test("clicks.json --report report --junit report/junit.xml");
  EXPECT_EQ(r.status, 1) << r.output;
  // The trace difference is the one named, and the changed picture is the 1 more.
  EXPECT_NE(r.output.find("clicks: FAIL trace line 2 (update 2), gauge gauge00, elements[n=2].values[0]: expected 0, "
                          "actual 1 (and 1 more)"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("report: report/index.html"), std::string::npos) << r.output;
  const std::string page = read("report/index.html");
  // No settings file exists yet, so the 3 is the tolerance used by default. The place is the pixel
  // set above, counted from 0.
  EXPECT_NE(page.find("picture up: 1 pixel differs by more than 3; first at (3, 4)"), std::string::npos);
  EXPECT_NE(page.find("elements[n=2].values[0]"), std::string::npos);
  for (const char* file : {"up.expected.png", "up.actual.png", "up.diff.png"})
    EXPECT_TRUE(std::filesystem::exists(dir / "report/1_clicks" / file)) << file;
  const std::string junit = read("report/junit.xml");
  // A difference counts as a failure, not as an error.
  EXPECT_NE(junit.find(R"(<testsuites name="kestrin-panel test" tests="1" failures="1" errors="0")"), std::string::npos)
      << junit;
  EXPECT_NE(junit.find(R"(<testcase classname="tests" name="clicks")"), std::string::npos) << junit;
  // The first closing parenthesis belongs to the message; the second ends the raw string.
  EXPECT_NE(junit.find(R"(<failure message="trace line 2 (update 2))"), std::string::npos) << junit;

  // A picture loose enough, and a trace kept only in part, pass as they stand.
  write("clicks.settings.json", R"({"differing_pixels": 1, "trace": ["sounds"]})");
  // up.png still holds its changed pixel, which differing_pixels 1 now allows. With only sounds
  // kept, the expected trace shrinks to one line, the update after the click. In the raw string
  // the double backslash is JSON's escape for a single one.
  write(
      "clicks.expect/trace.jsonl",
      R"({"update":2,"sounds":[{"gauge":"gauge00","call":"PlaySoundA","file":"sound\\SWITCH.WAV","module":0,"flags":131073}]})"
      "\n");
  const CommandResult loose = test("clicks.json");
  EXPECT_EQ(loose.status, 0) << loose.output;
}

TEST_F(TestVerb, WhatTheRunNoLongerMakesFailsAndAcceptingRemovesIt) {
  write("clicks.json", kScenario);
  ASSERT_EQ(test("clicks.json --accept").status, 0);
  // No step of the script asks for a picture named climb, so this valid copy is an expectation
  // nothing makes.
  std::filesystem::copy_file(dir / "clicks.expect/up.png", dir / "clicks.expect/climb.png");
  write("clicks.settings.json", R"({"trace": "none"})");
  const CommandResult stale = test("clicks.json");
  EXPECT_EQ(stale.status, 1);
  EXPECT_NE(stale.output.find("clicks.expect/trace.jsonl is kept, but the settings keep no trace"), std::string::npos)
      << stale.output;
  const CommandResult accepted = test("clicks.json --accept");
  EXPECT_NE(accepted.output.find("removed clicks.expect/trace.jsonl"), std::string::npos) << accepted.output;
  EXPECT_NE(accepted.output.find("removed clicks.expect/climb.png"), std::string::npos) << accepted.output;
  // Accepting removes only what is stale; the picture the script still makes stays.
  EXPECT_TRUE(std::filesystem::exists(dir / "clicks.expect/up.png"));
  EXPECT_EQ(test("clicks.json").status, 0);
}

TEST_F(TestVerb, TestsAreFoundInFoldersOfThem) {
  // A test folder, a test file with a timeline it names beside it, a settings file and a folder without tests.
  write("flights/climb/scenario.json", kScenario);
  // This is not even JSON: if it were taken for a test, the run could not end with status 0.
  write("flights/climb/notes.json", "not a test: inside a test folder");
  write("flights/taxi.json", R"({"gauges": ["beacon_light_switch"], "timeline": "taxi_flight.json"})");
  write("flights/taxi_flight.json", R"({"timeline": [{"t": 0, "set": {"beacon_lights": 1}}]})");
  write("flights/taxi.settings.json", R"({"cruise": false})");
  write("flights/taxi.expect/ignored.json", "{}");
  write("flights/deeper/later.csv", "t,beacon_lights\n0,1\n");
  const CommandResult r = test("flights --accept");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("flights/climb: accepted"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("flights/deeper/later: accepted"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("flights/taxi: accepted"), std::string::npos) << r.output;
  // The three are climb, deeper/later and taxi. The notes, the timeline taxi names, its settings
  // and the file in taxi.expect are not counted.
  EXPECT_NE(r.output.find("3 tests"), std::string::npos) << r.output;
  // A test folder keeps its expectations in expect inside it, where a single file such as
  // clicks.json has clicks.expect beside it.
  EXPECT_TRUE(std::filesystem::exists(dir / "flights/climb/expect/up.png"));
  EXPECT_NE(read("flights/deeper/later.expect/trace.jsonl").find(R"({"step":"timeline","file":"later.csv","rate":18})"),
            std::string::npos);
  // Given twice, run once.
  const CommandResult twice = test("flights/climb flights/climb/scenario.json flights");
  // The folder climb, its scenario.json and flights around it all lead to the same test, so the
  // count stays 3 and does not become 5.
  EXPECT_NE(twice.output.find("3 tests"), std::string::npos) << twice.output;
}

TEST_F(TestVerb, WhatCannotRunIsOneLineAndTheOthersStillRun) {
  write("a_bad_settings.json", kScenario);
  write("a_bad_settings.settings.json", R"({"tolerence": 3})");
  write("b_no_module.json", R"({"gauges": ["no_such_module"]})");
  // A picture is kept under its name, as up is in up.png, so two named a would claim one file.
  write("c_twice.json",
        R"({"gauges": ["beacon_light_switch"], "script": [{"expect_picture": "a"}, {"expect_picture": "a"}]})");
  write("d_fine.json", kScenario);
  const CommandResult r = test(". --accept");
  // Accepting does not excuse a test that could not run: the status is still 1.
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("a_bad_settings: ERROR ./a_bad_settings.settings.json: unknown key \"tolerence\""),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("b_no_module: ERROR"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("c_twice: ERROR the picture \"a\" is asked for twice"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("d_fine: accepted"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("4 tests, "), std::string::npos) << r.output;
  // An accepted test counts as passed as well, so 1 + 0 + 3 makes the 4 tests.
  EXPECT_NE(r.output.find(": 1 passed, 0 failed, 3 could not run (1 accepted)"), std::string::npos) << r.output;
  const CommandResult nothing = test("nowhere");
  // A path that does not exist is a failure, not an empty run that passes.
  EXPECT_EQ(nothing.status, 1);
  EXPECT_NE(nothing.output.find("kestrin-panel: nowhere: no such file or folder"), std::string::npos) << nothing.output;
}

} // namespace
} // namespace kestrin
