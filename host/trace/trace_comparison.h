// Two traces compared line by line, as a test compares what a run wrote
// with what it expects: the first line that differs, named by its update,
// the gauge whose field differs and the field itself, with both values.
//
//   line 7 (update 6), gauge Window00/gauge03, elements[n=2].values[0]: expected 0, actual 1
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

struct TraceDifference {
  std::size_t line = 0; // counting from 1, the same in both
  std::string update;   // "update 6", "the kill", or "" for a line that is not an
                        // update's
  std::string gauge;    // the gauge the differing field belongs to, or ""
  std::string field;    // where in the line: "applied[0].changes.beacon_lights",
                        // "elements[n=2].values[0]"
  std::string expected; // the value there as JSON, "(missing)" where there is
                        // none, "(no line)" past the end
  std::string actual;
};

// Nothing when the traces are the same lines (a missing last newline aside).
std::optional<TraceDifference> compare_traces(std::string_view expected, std::string_view actual);

// The difference as one line, as above.
std::string describe(const TraceDifference& difference);

// The lines of a text without their newlines.
std::vector<std::string_view> text_lines(std::string_view text);

} // namespace kestrin
