// A regression test of gauges: a scenario or a timeline, run on its panel,
// with what it is expected to do stored beside it: the trace (or the parts
// of it the test keeps) and pictures of the panel at marked moments.
//
//   climb/                       a test folder: scenario.json (or timeline.json, timeline.csv),
//     scenario.json                settings.json, expect/
//     settings.json              optional
//     expect/trace.jsonl         the trace, or its chosen parts
//     expect/climb.png           one picture per {"expect_picture": "climb"} step
//   switch_clicks.json           a test file: a scenario or a timeline,
//   switch_clicks.settings.json    optional
//   switch_clicks.expect/        its expectations
//
// A folder that is neither is searched for tests: test folders, and every
// .json and .csv file that is not a settings file, an expectation or a
// timeline a scenario beside it names.
//
// settings.json, every key optional:
//   {"cruise": true,              start from the cruise state, as trace and render do
//    "trace": "everything",       or "none", or the parts kept: ["key_events", "sounds", "named", "texts", "clicks"]
//    "tolerance": 3,              per channel, of 255; or {"red": 3, "green": 3, "blue": 3, "alpha": 3}
//    "differing_pixels": 0,       how many pixels of a picture may differ beyond it
//    "pictures_every": 0,         seconds: a picture "at_Ns" every N seconds of each timeline
//    "window": "",                the window pictured (2, vc01; the first when empty)
//    "rate": 18}                  updates a second a timeline is flown at (its own rate first)
//
// "everything" is the trace as `trace --elements` writes it. A test passes
// when its run makes the expected trace line for line and every expected
// picture within the tolerance, and there is no expectation it no longer
// makes; anything missing fails. Only accepting writes expectations. A
// gauge that crashes fails its test with the crash's line: the test ends at
// the update that shows it, nothing else is compared and nothing accepted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "render/image.h"
#include "render/picture_comparison.h"
#include "trace/trace_comparison.h"
#include "trace/trace_parts.h"

namespace kestrin {

struct PanelTest {
  std::string name;                 // as printed: its path without the .json or .csv
  std::filesystem::path run;        // the scenario or timeline
  std::filesystem::path expect_dir; // NAME.expect or NAME/expect
  std::filesystem::path settings;   // NAME.settings.json or NAME/settings.json, which need not be there
};

// The tests at and under each path, in order, each once. Throws
// std::runtime_error for a path that is not there or holds no test.
std::vector<PanelTest> find_tests(const std::vector<std::filesystem::path>& paths);

struct TestSettings {
  bool cruise = true;
  enum class TraceKept { everything, parts, none } trace = TraceKept::everything;
  std::vector<TracePart> parts; // when parts
  render::PictureLimits pictures;
  double picture_every = 0;
  std::string window;
  double rate = 18;
};

// The settings file, or the defaults where it is not there. Throws std::runtime_error naming the file.
TestSettings read_test_settings(const std::filesystem::path& file);

struct PictureResult {
  enum Outcome { agrees, differs, missing, written } outcome = agrees;
  std::string name;
  std::filesystem::path expected_file;
  render::Image actual, expected; // expected: empty when missing
  render::PictureComparison comparison;
};

struct TestResult {
  enum Outcome { passed, failed, error } outcome = passed;
  bool crashed = false;              // failed by a gauge's crash, each a problem's line
  std::vector<std::string> problems; // each a line: what differs, is missing or kept for nothing
  std::optional<TraceDifference> trace_difference;
  std::string expected_trace, actual_trace; // when the trace differs: for the report's context
  std::vector<PictureResult> pictures;
  std::vector<std::string> written; // what accepting wrote and removed, a line each
  TestSettings settings;
  std::size_t trace_lines = 0;
  int updates = 0;
  double seconds = 0;
};

class ModuleTrials;

struct TestRunOptions {
  std::filesystem::path gauges_dir;
  bool accept = false;            // write what differs or is missing, remove what is no longer made
  ModuleTrials* trials = nullptr; // where modules are tried in a child first (cli/module_trials.h)
};

// Runs one test and compares (or accepts) what it made. A test that cannot
// run (a file that does not read, a module that does not load) is an error
// with one line; a crash in a gauge's code is contained and fails the test.
TestResult run_test(const PanelTest& test, const TestRunOptions& options);

// The one line a test's result prints after its name.
std::string result_line(const TestResult& result);

// A test and how it went, for the reports.
struct RanTest {
  PanelTest test;
  TestResult result;
};

} // namespace kestrin
