// The workbench against files and modules that are wrong on purpose: every
// case ends in one line and a non-zero exit, never a crash, a quiet success
// or an endless read.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "support/workbench_command.h"

namespace {

namespace fs = std::filesystem;

using kestrin::testing::CommandResult;

// Runs the workbench as a command with bad arguments, bad files and failing outputs, and judges it
// by its exit status and the text it prints. Each test builds an argument string, sends it through
// run, and usually hands the result to expect_refused, which wants a failure with the given
// message. The fixture supplies a scratch folder, made before each test and removed after it, in
// which write places the input files. The default redirect folds standard error into the captured
// output; a test that needs standard output to fail passes its own.
CommandResult run(const std::string& args, const std::string& redirect = " 2>&1") {
  return kestrin::testing::run_workbench(args, redirect);
}

// The leading space lets this be appended straight to a command. It must stay above kSwitch, whose
// initialiser reads it: globals in one source file are initialised in the order they are defined.
const std::string kGauges = std::string(" --gauges ") + KESTRIN_TEST_GAUGE_DIR;
const std::string kSwitch = " --gauge beacon_light_switch" + kGauges;

class HostileInput : public ::testing::Test {
protected:
  // The process id keeps test programs running at the same time apart. Tests within one process
  // share the name, so each relies on the previous TearDown to start with an empty folder.
  fs::path dir = fs::temp_directory_path() / ("kestrin-hostile-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  // The stream is a temporary, closed at the end of its statement, so the text is on disk before
  // the path is returned to a command that reads it. An existing file of that name is replaced; a
  // subfolder in the name must already exist.
  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  // Exits non-zero with the message on one line.
  static void expect_refused(const CommandResult& r, const std::string& message, const std::string& what) {
    EXPECT_NE(r.status, 0) << what;
    EXPECT_NE(r.output.find(message), std::string::npos) << what << "\n" << r.output;
    // The first newline must also be the last character: "a\nb\n" has its first at 1 but ends at
    // 3, and fails. Empty output would pass here, since both sides wrap to the largest size, but
    // the message check above fails on it.
    EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << what << ": one line\n" << r.output;
  }
};

TEST_F(HostileInput, FailedWritesAreOneLineAndNeverHalfAFile) {
  const std::string module = std::string(KESTRIN_TEST_GAUGE_DIR) + "/beacon_light_switch.so";
  // On Linux every write to /dev/full fails for lack of space, which gives a full disk without
  // filling one.
  expect_refused(run("render" + kSwitch + " -o /dev/full"), "cannot write /dev/full: No space left on device", "render");
  expect_refused(run("trace" + kSwitch + " -o /dev/full"), "cannot write /dev/full", "trace");
  // The order of the redirects matters: standard error first joins the captured output, then
  // standard output alone moves to the full device. The other way round, the message would be lost
  // there too.
  expect_refused(run("inspect " + module, " 2>&1 >/dev/full"), "cannot write to standard output: No space left on device",
                 "inspect, stdout full");
  expect_refused(run("inspect " + module, " 2>&1 >&-"), "cannot write to standard output", "inspect, stdout closed");
  expect_refused(run("trace" + kSwitch + " --update 3", " 2>&1 >/dev/full"), "cannot write to standard output", "trace, stdout full");

  // A trace that stops part way leaves neither its half nor a temporary beside it.
  const fs::path trace = dir / "trace.jsonl";
  // The updates come before the click on an unknown gauge, so the run has had something to trace
  // when it fails.
  expect_refused(run("trace" + kSwitch + " --update 3 --click nowhere:1,1 -o " + trace.string()), "no gauge 'nowhere'",
                 "a run that fails after three updates");
  // This has to run before the older trace is written below, while the folder should still be as
  // empty as SetUp made it.
  EXPECT_TRUE(fs::is_empty(dir)) << "nothing is left under the final name or beside it";
  // A whole one is there, and replaces what was there before.
  write("trace.jsonl", "an older trace\n");
  ASSERT_EQ(run("trace" + kSwitch + " --update 3 -o " + trace.string()).status, 0);
  std::ifstream in(trace);
  int lines = 0;
  // Each line that opens a JSON object adds one. The older text starts with 'a' and adds nothing,
  // so a file left unreplaced would count 0.
  for (std::string line; std::getline(in, line);) lines += line.front() == '{';
  EXPECT_EQ(lines, 4) << "three updates and the kill";
}

TEST_F(HostileInput, InputsLargerThanTheirKindAreRefusedBeforeTheyAreRead) {
  // A module whose resource script names /dev/zero as its bitmap.
  fs::copy_file(fs::path(KESTRIN_TEST_GAUGE_DIR) / "beacon_light_switch.so", dir / "zero_bitmap.so");
  // Bitmaps are looked up in a folder named after the module, so the copy's new name leads to this
  // script and not to the real module's resources.
  fs::create_directories(dir / "zero_bitmap");
  write("zero_bitmap/zero_bitmap.rc", "256 BITMAP \"/dev/zero\"\n");
  struct Case {
    std::string args;
    const char* message;
  };
  // /dev/zero never ends and reports a size of 0, so neither reading to the end nor trusting the
  // reported size would do. The limits are 1 MiB for a panel, 8 MiB for a scenario and 64 MiB for
  // a font or bitmap.
  const Case cases[] = {
      {"trace --panel /dev/zero" + kGauges, "panel /dev/zero is larger than 1048576 bytes"},
      {"trace --scenario /dev/zero" + kGauges, "scenario /dev/zero is larger than 8388608 bytes"},
      {"render" + kSwitch + " --font /dev/zero -o " + (dir / "x.png").string(), "font /dev/zero is larger than 67108864 bytes"},
      {"trace --gauge " + (dir / "zero_bitmap.so").string(), "bitmap /dev/zero is larger than 67108864 bytes"},
      {"trace --panel " + dir.string() + kGauges, "it is a folder"},
  };
  for (const Case& c : cases) expect_refused(run(c.args), c.message, c.args);
}

TEST_F(HostileInput, ScenarioFilesSayWhatIsWrongWithThem) {
  struct Case {
    const char* name;
    std::string json;
    const char* message;
  };
  // Far deeper than the limit of 32, so a parser that recursed once per bracket without counting
  // could run out of stack.
  const std::string deep = "{\"script\": [" + std::string(100000, '[') + std::string(100000, ']') + "]}";
  // The counts are chosen to catch a careless conversion: 4294967297 cut to 32 bits becomes 1 and
  // 1.9 truncated becomes 1, both within the range, so the check has to come before any narrowing.
  const Case cases[] = {
      {"nested 100000 deep", deep, "nested deeper than 32 levels"},
      {"a misspelt script", R"({"gauges": ["beacon_light_switch"], "scirpt": [{"update": 2}]})",
       "unknown key \"scirpt\" in the scenario"},
      {"a misspelt click key", R"({"script": [{"click": {"x": 1, "why": 2}}]})", "unknown key \"why\" in a click"},
      {"update -5", R"({"script": [{"update": -5}]})", "\"update\" needs a whole count from 1 to 1000000"},
      {"update 0", R"({"script": [{"update": 0}]})", "\"update\" needs a whole count"},
      {"update 1e300", R"({"script": [{"update": 1e300}]})", "\"update\" needs a whole count"},
      {"update 2^31", R"({"script": [{"update": 2147483648}]})", "\"update\" needs a whole count"},
      {"update 2^32 + 1", R"({"script": [{"update": 4294967297}]})", "\"update\" needs a whole count"},
      {"update 1.9", R"({"script": [{"update": 1.9}]})", "\"update\" needs a whole count"},
      {"update as text", R"({"script": [{"update": "many"}]})", "'many' is not a number"},
      {"a number beyond FLOAT64", R"({"set": {"airspeed": 1e400}})", "number overflow"},
      {"a picture named out of its folder", R"({"script": [{"expect_picture": "../../x"}]})", "takes a picture name"},
      {"a hidden picture name", R"({"script": [{"expect_picture": ".x"}]})", "takes a picture name"},
      {"a picture named by a number", R"({"script": [{"expect_picture": 5}]})", "takes a picture name"},
      {"a timeline that is not there", R"({"timeline": "nowhere.json"})", "nowhere.json"},
      {"a timeline named by a number", R"({"script": [{"timeline": 5}]})", "\"timeline\" takes the timeline file's name"},
  };
  // Every case reuses s.json, which write replaces; the command has finished before the next case
  // overwrites it.
  for (const Case& c : cases) expect_refused(run("trace" + kSwitch + " --scenario " + write("s.json", c.json).string()), c.message, c.name);
  // The command line refuses the same counts.
  for (const char* count : {"-5", "0", "1e300", "2147483648", "4294967297", "1.9"})
    expect_refused(run("trace" + kSwitch + " --update " + count), "--update needs a whole count from 1 to 1000000", count);
}

TEST_F(HostileInput, SetAndScenarioFilesReadTheSameNumbers) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // The tiny values are subnormal doubles, which lose precision but are still numbers, while 1e400
  // is beyond the largest double, about 1.8e308. Text that a lenient reader would take in part or
  // in another notation, such as 5abc or 0x10, is refused.
  const Case cases[] = {
      {"250", true}, {"-0", true}, {"1e-310", true}, {"4.9e-324", true}, {"1e308", true}, {"NaN", true}, {"-Infinity", true},
      {"1e400", false}, {"0x10", false}, {"1,5", false}, {"", false}, {" 5", false}, {"5abc", false},
  };
  for (const Case& c : cases) {
    // The single quotes keep an empty value or one with a leading space inside a single shell
    // argument.
    const CommandResult set = run("trace" + kSwitch + " --set 'airspeed=" + std::string(c.text) + "'");
    // The value is written as a JSON string, because NaN and -Infinity are not JSON numbers and
    // would fail in the parser instead.
    const CommandResult file =
        run("trace" + kSwitch + " --scenario " + write("n.json", std::string(R"({"set": {"airspeed": ")") + c.text + "\"}}").string());
    EXPECT_EQ(set.status == 0, c.accepted) << "--set " << c.text << "\n" << set.output;
    EXPECT_EQ(file.status == 0, c.accepted) << "scenario " << c.text << "\n" << file.output;
  }
}

TEST_F(HostileInput, AModuleThatCrashesIsNamedWithItsElementAndRoutine) {
  const std::string fixtures = std::string(KESTRIN_FIXTURE_DIR) + "/";
  struct Case {
    std::string args;
    const char* message;
  };
  // A crash in an element's callback names the element; the mouse function belongs to the gauge,
  // so its message has none.
  const Case cases[] = {
      {"trace --gauge " + fixtures + "broken_crash_in_update.so",
       "kestrin-panel: gauge00 (broken_crash_in_update) element 2: update_callback crashed (a bad memory access"},
      {"trace --gauge " + fixtures + "broken_stack_overflow_on_click.so --click broken_stack_overflow_on_click:5,5",
       "kestrin-panel: gauge00 (broken_stack_overflow_on_click): mouse_function crashed (a bad memory access or a stack overflow)"},
  };
  for (const Case& c : cases) {
    const CommandResult r = run(c.args);
    // The exact status matters: 3 reports a crash inside a module, where a module refused at
    // loading gives 1.
    EXPECT_EQ(r.status, 3) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
}

} // namespace
