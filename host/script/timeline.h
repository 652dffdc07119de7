// A timeline: a recorded or written flight as host variables over time.
//
// JSON:  {"timeline": [{"t": 0, "set": {"airspeed": 0, "bank": 0}},
//                      {"t": 12.5, "set": {"airspeed": 140}}, ...]}
// CSV:   t,airspeed,bank          one header line of variable names,
//        0,0,0                    then one row per moment (seconds first)
//
// Between two moments that name a variable its value glides linearly; before
// the first it holds the first, after the last the last. Flags and switch
// states (values that are either on or off) hold until their next moment
// rather than passing through halves; the token table says which those are. The live page plays a timeline in real
// time; trace and render step through it at the panel rate.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "step.h"

namespace kestrin {

// Each variable's own series of moments, kept compact: a timeline as large as
// an upload may be keeps a few megabytes, whichever way it was written.
class Timeline {
public:
  double duration() const { return duration_; }
  bool empty() const { return moments_ == 0; }
  std::size_t moments() const { return moments_; }
  // Every variable the timeline names, at time t.
  std::map<UINT32, double> values_at(double t) const;
  // Appends a moment at t, no earlier than the last; throws std::runtime_error past the bounds below.
  void add_moment(double t, const std::map<UINT32, double>& values);
  // Gives back what the series took while growing.
  void finish();

private:
  std::map<UINT32, std::vector<std::pair<double, double>>> series_; // token: (t, value) in time order
  double duration_ = 0;
  std::size_t moments_ = 0, values_ = 0;
};

// A timeline names at most this many variables, and holds at most this many values in all.
constexpr std::size_t kMostTimelineVariables = 128;
constexpr std::size_t kMostTimelineValues = 500'000;

// Throws std::runtime_error with a one-line reason. JSON if the text starts
// with '{' (after blanks), CSV otherwise.
Timeline parse_timeline(const std::string& text);
Timeline read_timeline(const std::filesystem::path& path);

// The steps that fly a timeline at the given panel rate: the values of each
// update's moment, then that update, from t = 0 to the end.
std::vector<Step> timeline_steps(const Timeline& timeline, double rate_hz);

} // namespace kestrin
