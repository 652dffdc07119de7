#include "step_runner.h"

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
  bool operator()(const UpdateStep&) const { return true; }
};

} // namespace

void run_steps(Panel& panel, std::span<const Step> steps, const StepHandlers& handlers) {
  std::size_t since = 0; // the first step not yet shown with an update
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::visit(StepRun{panel, handlers, steps.subspan(since, i - since)}, steps[i]);
    if (std::visit(ShownByUpdate{}, steps[i])) since = i + 1;
  }
}

void add_final_update(std::vector<Step>& steps) {
  if (steps.empty() || !std::visit(ShownByUpdate{}, steps.back())) steps.push_back(UpdateStep{1});
}

} // namespace kestrin
