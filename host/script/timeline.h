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
#include <vector>

#include "step.h"

namespace kestrin {

struct TimelineMoment {
  double t = 0; // seconds from the start
  std::map<UINT32, double> values;
};

struct Timeline {
  std::vector<TimelineMoment> moments; // in time order

  double duration() const { return moments.empty() ? 0 : moments.back().t; }
  // Every variable the timeline names, at time t (after index()).
  std::map<UINT32, double> values_at(double t) const;
  // Sorts the moments into each variable's own series; parse_timeline does it.
  void index();

private:
  std::map<UINT32, std::vector<std::pair<double, double>>> series_; // token: (t, value) in time order
};

// Throws std::runtime_error with a one-line reason. JSON if the text starts
// with '{' (after blanks), CSV otherwise.
Timeline parse_timeline(const std::string& text);
Timeline read_timeline(const std::filesystem::path& path);

// The steps that fly a timeline at the given panel rate: the values of each
// update's moment, then that update, from t = 0 to the end.
std::vector<Step> timeline_steps(const Timeline& timeline, double rate_hz);

} // namespace kestrin
