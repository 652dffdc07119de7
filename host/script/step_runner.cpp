#include "step_runner.h"

#include <algorithm>
#include <stdexcept>

#include "timeline.h"

namespace kestrin {

namespace {

// What each kind of step does to the panel.
struct StepRun {
  Panel& panel;
  const StepHandlers& handlers;
  std::span<const Step> before; // the steps since the last update, for an update's record

  void operator()(const SetStep& s) const { panel.sim().set_token(s.token, s.value); }
  void operator()(const NamedStep& n) const {
    if (!panel.sim().set_named(n.name, n.value)) panel.sim().own_named(n.name, n.value);
  }
  void operator()(const ClickStep& c) const {
    if (c.gauge.empty()) panel.click(c.x, c.y);
    else panel.click_gauge(c.gauge, c.x, c.y);
  }
  void operator()(const RenderStep& r) const {
    if (handlers.render_step) handlers.render_step(r);
  }
  void operator()(const ExpectPictureStep& p) const {
    if (handlers.expect_picture) handlers.expect_picture(p);
  }
  // Flown by the steps that follow it (fly_timelines).
  void operator()(const TimelineStep&) const {}
  void operator()(const UpdateStep& u) const {
    for (int k = 0; k < u.count; ++k) {
      if (handlers.before_update) handlers.before_update();
      panel.update();
      UpdateRecord record = panel.take_record();
      if (handlers.after_update) handlers.after_update(record, k == 0 ? before : std::span<const Step>{}, u, k + 1);
      panel.give_back(std::move(record));
    }
  }
};

// Whether a step leaves the panel as an update has just shown it.
struct ShownByUpdate {
  bool operator()(const SetStep&) const { return false; }
  bool operator()(const NamedStep&) const { return false; }
  bool operator()(const ClickStep&) const { return false; }
  bool operator()(const RenderStep&) const { return false; }
  bool operator()(const ExpectPictureStep&) const { return false; }
  bool operator()(const TimelineStep&) const { return false; } // its own updates follow it
  bool operator()(const UpdateStep&) const { return true; }
};

// Whether a list that ends on the step ends on an update.
struct EndsOnUpdate {
  bool operator()(const SetStep&) const { return false; }
  bool operator()(const NamedStep&) const { return false; }
  bool operator()(const ClickStep&) const { return false; }
  bool operator()(const RenderStep&) const { return false; }
  bool operator()(const ExpectPictureStep&) const { return false; }
  bool operator()(const TimelineStep&) const { return true; } // flown, its last step is an update
  bool operator()(const UpdateStep&) const { return true; }
};

bool to_fly(const Step& step) {
  const auto* t = std::get_if<TimelineStep>(&step);
  return t && t->rate == 0;
}

} // namespace

std::vector<Step> fly_timelines(std::span<const Step> steps, double rate_hz, double picture_every) {
  std::vector<Step> flown;
  flown.reserve(steps.size());
  for (const Step& step : steps) {
    flown.push_back(step);
    if (!to_fly(step)) continue;
    auto& t = std::get<TimelineStep>(flown.back());
    if (!t.timeline) throw std::runtime_error(t.path.string() + ": the timeline has not been read");
    t.rate = timeline_rate(*t.timeline, rate_hz);
    const auto steps_of_timeline = timeline_steps(*t.timeline, rate_hz, picture_every);
    flown.insert(flown.end(), steps_of_timeline.begin(), steps_of_timeline.end());
  }
  return flown;
}

void run_steps(Panel& panel, std::span<const Step> given, const StepHandlers& handlers) {
  std::vector<Step> flown;
  std::span<const Step> steps = given;
  if (std::any_of(given.begin(), given.end(), to_fly)) {
    flown = fly_timelines(given, handlers.timeline_rate);
    steps = flown;
  }
  std::size_t since = 0; // the first step not yet shown with an update
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::visit(StepRun{panel, handlers, steps.subspan(since, i - since)}, steps[i]);
    if (std::visit(ShownByUpdate{}, steps[i])) since = i + 1;
  }
}

void add_final_update(std::vector<Step>& steps) {
  if (steps.empty() || !std::visit(EndsOnUpdate{}, steps.back()))
    steps.emplace_back(std::in_place_type<UpdateStep>, UpdateStep{1}); // in place: GCC 12 misreads a moved variant
}

} // namespace kestrin
