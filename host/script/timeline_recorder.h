// A recording: what the author does to a live panel, kept as a timeline that
// flies it again (timeline.h). It starts from the flight state as it stands
// (every host variable but the tick counter, every named variable) and then
// keeps what was done: the host variables, named variables and clicks the
// author sent, and the values a flight (the demo, a replay) set. What the
// gauges did in return (key events and their effects) is not kept: flown
// again, the gauges do it again.
//
// Each thing is kept at the update that shows it: sent after update n of the
// panel (n counted from the update the recording started after), it is shown
// by update n + 1, the recording's update n, at t = n / rate. Paused time and
// a changed rate do not move it: a recording counts updates. A recording
// that reaches what a timeline may hold (timeline.h) keeps nothing more and
// says why; its timeline ends there.
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "sim/sim.h"
#include "step.h"
#include "timeline.h"

namespace kestrin {

class TimelineRecorder {
public:
  // Starts after the panel's update update_count, at rate updates a second.
  TimelineRecorder(const Sim& sim, int update_count, double rate);

  // A step sent to the panel after its update update_count. Only what the
  // author can do is kept: set, named and click steps.
  void record(const Step& step, int update_count);
  // A host variable a flight set before the update after update_count.
  void record_value(UINT32 token, double value, int update_count);

  // The timeline up to the panel's update update_count: it flies until then.
  Timeline timeline(int update_count) const;
  // How many updates it holds so far.
  int updates(int update_count) const { return update_count - start_; }
  double rate() const { return rate_; }
  // Why it keeps nothing more, or empty while it keeps what it is given.
  const std::string& full() const { return full_; }

private:
  using Action = std::variant<NamedStep, ClickStep>;
  struct AtUpdate {
    std::map<UINT32, double> values;
    std::vector<Action> actions; // in the order sent
  };
  int index(int update_count) const { return update_count - start_; }
  // Counts values to keep; false (and full) once a timeline could hold no more.
  bool room_for(std::size_t values, bool new_variable);

  int start_;
  double rate_;
  std::map<int, AtUpdate> updates_;               // by the recording's update
  std::map<UINT32, std::pair<int, double>> last_; // each host variable: the update and value last kept
  std::size_t values_ = 0;                        // kept so far, as a timeline counts them
  int last_update_ = 0;                           // the last update anything is kept at
  int end_ = 0;                                   // where it filled up
  std::string full_;
};

} // namespace kestrin
