// A timeline: a recorded or written flight, what the author did over time:
// host variables, named variables and clicks.
//
// JSON:  {"rate": 18,                                 optional: the updates a second it was recorded at
//         "timeline": [{"t": 0, "set": {"airspeed": 0, "bank": 0}, "named": {"apu": 2}},
//                      {"t": 0.5, "clicks": [{"gauge": "Window00/gauge12", "x": 5, "y": 10}]},
//                      {"t": 12.5, "set": {"airspeed": 140}}, ...]}
// CSV:   t,airspeed,bank          one header line of variable names,
//        0,0,0                    then one row per moment (seconds first)
//
// Between two moments that name a host variable its value glides linearly;
// before the first it holds the first, after the last the last. Flags and
// switch states (values that are either on or off) hold until their next
// moment rather than passing through halves; the token table says which
// those are. A host variable is set when the timeline's value for it
// changes, so a key event may change it in between (a switch clicked) and
// keeps it until the timeline names it again. Named variables are set at
// their moment, and clicks go to the mouse dispatch at theirs, named
// variables first, each in the order given; moments may share a time.
//
// The live page plays a timeline in real time; trace, render and test step
// through it, one update per 1/rate seconds (its own rate when it names one):
// a moment at t is flown at the first update at or after t.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "step.h"

namespace kestrin {

// What a moment does besides host variables, at its time: named variables set, then clicks.
struct TimelineActions {
  double t = 0;
  std::map<std::string, std::int32_t> named;
  std::vector<ClickStep> clicks;
};

// Each variable's own series of moments, kept compact: a timeline as large as
// an upload may be keeps a few megabytes, whichever way it was written.
class Timeline {
public:
  std::optional<double> rate; // updates a second it was recorded at

  double duration() const { return duration_; }
  bool empty() const { return moments_ == 0; }
  std::size_t moments() const { return moments_; }
  // Every host variable the timeline names, at time t.
  std::map<UINT32, double> values_at(double t) const;
  // The moments that set named variables or click, in order.
  const std::vector<TimelineActions>& actions() const { return actions_; }
  // Each host variable's (t, value) in time order.
  const std::map<UINT32, std::vector<std::pair<double, double>>>& series() const { return series_; }
  // Appends a moment at t, no earlier than the last; throws std::runtime_error past the bounds below.
  void add_moment(double t, const std::map<UINT32, double>& values, const std::map<std::string, std::int32_t>& named = {},
                  const std::vector<ClickStep>& clicks = {});
  // Gives back what the series took while growing.
  void finish();

private:
  std::map<UINT32, std::vector<std::pair<double, double>>> series_; // token: (t, value) in time order
  std::vector<TimelineActions> actions_;
  double duration_ = 0;
  std::size_t moments_ = 0, values_ = 0;
};

// A timeline names at most this many variables, and holds at most this many
// values in all (host variables, named variables and clicks alike).
constexpr std::size_t kMostTimelineVariables = 128;
constexpr std::size_t kMostTimelineValues = 500'000;

// Throws std::runtime_error with a one-line reason. JSON if the text starts
// with '{' (after blanks), CSV otherwise.
Timeline parse_timeline(const std::string& text);
Timeline read_timeline(const std::filesystem::path& path);
// Whether a file's text is a timeline rather than a scenario: CSV, or JSON whose "timeline" is a list.
bool looks_like_timeline(const std::string& text);

// The JSON form, as parse_timeline reads it back to the same timeline.
std::string timeline_json(const Timeline& timeline);

// Flies a timeline update by update: for each update's time, the host
// variables whose value changed since the last update flown (every one at
// the first), then the named variables and clicks of the moments since then.
class TimelinePlayer {
public:
  explicit TimelinePlayer(const Timeline& timeline) : timeline_(timeline) {}
  // The steps that come before the update at time t (t never goes back but by seek).
  std::vector<Step> steps_at(double t);
  // Goes on from t: every variable again at the next update, no named variable or click of the moments passed over.
  void seek(double t);

private:
  const Timeline& timeline_;
  std::map<UINT32, double> flown_;
  std::size_t next_actions_ = 0; // the first actions not yet flown
};

// The steps that fly a timeline, from t = 0 to its end: the steps before
// each update, then the update. At rate_hz updates a second unless the
// timeline was recorded at a rate of its own. With picture_every > 0, an
// expect_picture step "at_Ns" follows the first update at or after every N
// seconds (N = picture_every, 2 picture_every, ... up to the end).
std::vector<Step> timeline_steps(const Timeline& timeline, double rate_hz, double picture_every = 0);

// The rate a timeline is flown at: its own, or the given one.
double timeline_rate(const Timeline& timeline, double rate_hz);

} // namespace kestrin
