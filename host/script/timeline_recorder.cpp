#include "timeline_recorder.h"

#include <cmath>

namespace kestrin {

namespace {

constexpr UINT32 kTickCounter = 1; // the panel advances it; a replay starts its own count

bool same_value(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

} // namespace

TimelineRecorder::TimelineRecorder(const Sim& sim, int update_count, double rate) : start_(update_count), rate_(rate) {
  for (const auto& [token, value] : sim.tokens())
    if (token != kTickCounter) record_value(token, value, update_count);
  for (const auto& [name, variable] : sim.named()) record(NamedStep{name, sim.named_value(name).value_or(0)}, update_count);
}

bool TimelineRecorder::room_for(std::size_t values, bool new_variable) {
  if (!full_.empty()) return false;
  // Appended a piece at a time: mingw's GCC 12 warns of overlaps in a chain of string additions.
  const auto most = [this](const char* what, std::size_t count, const char* of) {
    full_ = what;
    full_ += std::to_string(count);
    full_ += of;
  };
  if (values_ + values > kMostTimelineValues)
    most("it holds ", kMostTimelineValues, " values, the most a timeline may");
  else if (new_variable && last_.size() >= kMostTimelineVariables)
    most("it names ", kMostTimelineVariables, " host variables, the most a timeline may");
  else
    values_ += values;
  if (!full_.empty()) end_ = last_update_;
  return full_.empty();
}

void TimelineRecorder::record_value(UINT32 token, double value, int update_count) {
  if (token == kTickCounter) return;
  const int k = index(update_count);
  auto last = last_.find(token);
  if (last != last_.end()) {
    const auto [at, held] = last->second;
    if (same_value(held, value)) return;
    // Held since an earlier update: kept again just before it changes, so the flight does not glide through the hold.
    const bool hold = at < k - 1;
    if (!room_for(hold ? 2 : 1, false)) return;
    if (hold) updates_[k - 1].values[token] = held;
  } else if (!room_for(1, true)) {
    return;
  }
  updates_[k].values[token] = value;
  last_[token] = {k, value};
  last_update_ = std::max(last_update_, k);
}

void TimelineRecorder::record(const Step& step, int update_count) {
  struct Keep {
    TimelineRecorder& r;
    int n;
    void act(const Action& a) const {
      if (!r.room_for(1, false)) return;
      r.updates_[r.index(n)].actions.push_back(a);
      r.last_update_ = std::max(r.last_update_, r.index(n));
    }
    void operator()(const SetStep& s) const { r.record_value(s.token, s.value, n); }
    void operator()(const NamedStep& s) const { act(s); }
    void operator()(const ClickStep& s) const { act(s); }
    // The updates count themselves; the rest the live page does not take.
    void operator()(const UpdateStep&) const {}
    void operator()(const RenderStep&) const {}
    void operator()(const ExpectPictureStep&) const {}
    void operator()(const TimelineStep&) const {}
  };
  std::visit(Keep{*this, update_count}, step);
}

Timeline TimelineRecorder::timeline(int update_count) const {
  Timeline timeline;
  timeline.rate = rate_;
  for (const auto& [k, at] : updates_) {
    const double t = static_cast<double>(k) / rate_;
    // A moment flies its named variables before its clicks: a named variable
    // sent after a click starts a moment of its own at the same time.
    std::map<UINT32, double> values = at.values;
    std::map<std::string, std::int32_t> named;
    std::vector<ClickStep> clicks;
    for (const Action& action : at.actions) {
      if (const auto* n = std::get_if<NamedStep>(&action)) {
        if (!clicks.empty()) {
          timeline.add_moment(t, values, named, clicks);
          values.clear(), named.clear(), clicks.clear();
        }
        named[n->name] = n->value;
      } else {
        clicks.push_back(std::get<ClickStep>(action));
      }
    }
    timeline.add_moment(t, values, named, clicks);
  }
  // It flies as long as it was recorded: through the last update shown (or
  // the one it filled at), or the last thing sent.
  const int shown = full_.empty() ? index(update_count) - 1 : end_;
  const int last = std::max(shown, last_update_);
  if (timeline.empty() || timeline.duration() < static_cast<double>(last) / rate_)
    timeline.add_moment(static_cast<double>(last) / rate_, {});
  timeline.finish();
  return timeline;
}

} // namespace kestrin
