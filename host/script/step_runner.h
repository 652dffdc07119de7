// The one place steps take effect on a panel. trace, render, serve and the
// tests all run their steps here, so a step does the same wherever it comes
// from:
//   set     the host variable's token, at once
//   named   the named variable; one no gauge has registered the workbench owns
//   click   the mouse dispatch, at once (its key events apply at the next update)
//   update  that many panel updates, each handed over with its record
//   render  the window drawn to a file, by whoever can draw (none: nothing)
//
//   run_steps(panel, steps, {.render_step = ..., .after_update = ...});
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "panel/panel.h"
#include "step.h"

namespace kestrin {

struct StepHandlers {
  // A render step; without one a render step draws nothing (the live page writes no files).
  std::function<void(const RenderStep&)> render_step = {};
  // Before each update: whatever else drives the panel (the live page's flights).
  std::function<void()> before_update = {};
  // After each update, its record, with the steps run since the last update
  // (empty after the first update of a step) and the update step it belongs
  // to, index counting from 1.
  std::function<void(const UpdateRecord&, std::span<const Step> before, const UpdateStep& update, int index)> after_update =
      {};
};

void run_steps(Panel& panel, std::span<const Step> steps, const StepHandlers& handlers = {});

// One update follows the last step when that step leaves updates still to
// show: the steps of the command line and of a scenario always end on one.
void add_final_update(std::vector<Step>& steps);

} // namespace kestrin
