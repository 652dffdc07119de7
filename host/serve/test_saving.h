// "Save as test" on the live page: the last recording written as a test
// folder that kestrin-panel test passes as it is. Its expectations are made
// the way an author makes them: a child workbench runs
// `kestrin-panel test --accept` on the folder, so a gauge that crashes there
// ends the child, not the page, and the panel keeps its rate meanwhile.
//
// A web request that writes files writes only here: into the folder serve
// was given (--tests DIR; the current folder by default), under a name of 1
// to 64 letters, digits, '_' and '-', in a folder of its own made anew, never
// over or beside anything already there:
//
//   NAME/scenario.json          the panel as serve has it, the timeline, a picture at its end
//   NAME/flight.timeline.json   the recording
//   NAME/settings.json          the trace's parts kept: key events, sounds, named variables, texts, clicks
//   NAME/expect/                what the child's --accept wrote
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/child_workbench.h"
#include "panel/panel.h"
#include "script/timeline.h"

namespace kestrin::serve {

struct TestPlace {
  std::filesystem::path folder;               // where the page's tests go
  std::filesystem::path gauges_dir;           // the modules the panel was loaded from
  bool gauges_dir_given = false;              // named on the command line: the saved test's command names it too
  std::optional<std::filesystem::path> panel; // a panel.cfg, or
  std::vector<std::string> gauges;            // modules in a row, or neither: the built-in panel
  std::filesystem::path program;              // the workbench, run as the child
};

// 1 to 64 letters, digits, '_' and '-'.
bool is_test_name(std::string_view name);

// How long the child may take to accept a test.
constexpr int kTestSavingSeconds = 120;

class TestSaving {
public:
  // Makes NAME's folder and writes the test, then starts the child. Throws
  // RequestError: 400 for a name that is not one, 409 for one already there,
  // 500 for a folder that cannot be written.
  TestSaving(const TestPlace& place, const std::string& name, const Timeline& recording);
  ~TestSaving();

  // Nothing while the child runs; then the event for the page:
  // {"test_saved": {...}} or {"test_not_saved": {...}}, each with the name,
  // the folder, the command that runs the test, and what the child said.
  std::optional<Json> poll();

private:
  std::string name_;
  std::filesystem::path folder_, output_;
  std::string command_;
  std::unique_ptr<ChildWorkbench> child_;
  std::chrono::steady_clock::time_point started_;
};

} // namespace kestrin::serve
