// The one place steps take effect on a panel. trace, render, serve and the
// tests all run their steps here, so a step does the same wherever it comes
// from:
//   set     the host variable's token, at once
//   named   the named variable; one no gauge has registered the workbench owns
//   click   the mouse dispatch, at once (its key events apply at the next update)
//   update  that many panel updates, each handed over with its record
//   render  the window drawn to a file, by whoever can draw (none: nothing)
//   expect_picture  the window handed to whoever compares it (kestrin-panel test; none: nothing)
//   timeline  flown: the steps of each of its updates, then the update (timeline.h)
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
  // An expect_picture step; without one it is passed by.
  std::function<void(const ExpectPictureStep&)> expect_picture = {};
  // Before each update: whatever else drives the panel (the live page's flights).
  std::function<void()> before_update = {};
  // After each update, its record, with the steps run since the last update
  // (empty after the first update of a step) and the update step it belongs
  // to, index counting from 1.
  std::function<void(const UpdateRecord&, std::span<const Step> before, const UpdateStep& update, int index)> after_update =
      {};
  // Updates a second a timeline is flown at, unless it was recorded at a rate of its own.
  double timeline_rate = 18;
};

// Runs the steps in order; a timeline step not yet flown is flown at the
// handlers' rate (fly_timelines). Throws std::runtime_error for a timeline
// that has not been read.
void run_steps(Panel& panel, std::span<const Step> steps, const StepHandlers& handlers = {});

// The steps with each timeline step not yet flown followed by the steps that
// fly it (timeline_steps), the step itself marked with the rate it is flown
// at, so the trace echoes it at its place.
std::vector<Step> fly_timelines(std::span<const Step> steps, double rate_hz, double picture_every = 0);

// One update follows the last step when that step leaves updates still to
// show: the steps of the command line and of a scenario always end on one.
void add_final_update(std::vector<Step>& steps);

} // namespace kestrin
