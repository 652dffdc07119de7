// The steps a panel is driven by: a host variable set, a named variable set,
// updates, a click, a picture of the panel written or kept for a test, a
// timeline flown. A scenario's script, the command line, a timeline and the
// live page all come down to a list of these, run in order by the one step
// runner (step_runner.h).
//
// Each kind carries the name the scenario file, the trace and the live page
// give it. Code that acts on steps visits them with one case per kind (the
// runner, the trace's echo, the live page's rules, the scenario reader), so a
// kind added here does not build until each of those says what it does.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "gauge_records.h"

namespace kestrin {

// A host variable by token: the flight state.
struct SetStep {
  static constexpr std::string_view kind = "set";
  UINT32 token;
  double value;
};
// A named variable; one no gauge has registered is owned by the workbench.
struct NamedStep {
  static constexpr std::string_view kind = "named";
  std::string name;
  std::int32_t value;
};
// Panel updates, one after another.
struct UpdateStep {
  static constexpr std::string_view kind = "update";
  int count;
};
// A left click: at a panel point of the first window, in a gauge's own pixels, or at a point of a named window.
struct ClickStep {
  static constexpr std::string_view kind = "click";
  std::string gauge; // empty: x and y are panel pixels
  double x, y;
};
// The panel's window as the last update left it, written as a PNG.
struct RenderStep {
  static constexpr std::string_view kind = "render";
  std::filesystem::path path;
};

// The window as the last update left it, kept under a name for kestrin-panel
// test to compare with the picture its test expects (the other verbs pass it by).
struct ExpectPictureStep {
  static constexpr std::string_view kind = "expect_picture";
  std::string name; // a picture name (is_picture_name)
};
class Timeline;
// A recorded or written flight, flown from here: each update's host
// variables, named variables and clicks, one update per 1/rate seconds. The
// runner flies it (step_runner.h) once it has been read.
struct TimelineStep {
  static constexpr std::string_view kind = "timeline";
  std::string file;                              // as the scenario names it, which the trace echoes
  std::filesystem::path path;                    // where it is read from
  std::shared_ptr<const Timeline> timeline = {}; // null until read (read_timelines)
  double rate = 0;                               // the rate it was flown at; 0 until flown
};

using Step = std::variant<SetStep, NamedStep, UpdateStep, ClickStep, RenderStep, ExpectPictureStep, TimelineStep>;

// A picture name: 1 to 64 letters, digits, '_', '-' and '.', not starting
// with '.'. It names a file in a test's expectations, so it never reaches
// outside them.
bool is_picture_name(std::string_view name);

// The most updates one step runs: a trace of a million lines is already more than anyone reads.
constexpr int kMaxUpdateCount = 1000000;

} // namespace kestrin
