// The steps a panel is driven by: a host variable set, a named variable set,
// updates, a click, a picture of the panel. A scenario's script, the command
// line, a timeline and the live page all come down to a list of these, run in
// order by the one step runner (step_runner.h).
//
// Each kind carries the name the scenario file, the trace and the live page
// give it. Code that acts on steps visits them with one case per kind (the
// runner, the trace's echo, the live page's rules, the scenario reader), so a
// kind added here does not build until each of those says what it does.
#pragma once

#include <filesystem>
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

using Step = std::variant<SetStep, NamedStep, UpdateStep, ClickStep, RenderStep>;

// The most updates one step runs: a trace of a million lines is already more than anyone reads.
constexpr int kMaxUpdateCount = 1000000;

} // namespace kestrin
