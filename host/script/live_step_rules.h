// What the live page's steps may do, kind by kind. A step from the page
// (POST /api/step) is a scenario script step, but the server answers nothing
// else while it runs and may not touch the disk:
//   set, named  always
//   update      1 to 200 updates, and only while the panel is paused
//   click       at a finite point, on a gauge of the panel; dispatched at once,
//               in the order the clicks come, and shown by the next update at
//               the panel's rate
//   render      never: it would write a file (the page takes GET /panel.png)
//   expect_picture  never: it marks a picture for kestrin-panel test
//   timeline    never: it would read a file (the page sends a timeline's text to POST /api/timeline)
// The steps a serve command line or its scenario gives run as anywhere else,
// their render steps drawing nothing.
#pragma once

#include <optional>
#include <string>

#include "panel/panel.h"
#include "step.h"

namespace kestrin {

// The most updates one step of the page may ask for: about two seconds of drawing.
constexpr int kMaxLiveUpdates = 200;

struct StepRefusal {
  enum Reason {
    malformed,     // not a step the page may send
    no_such_gauge, // a click on a gauge not on the panel
    running,       // needs the panel paused
  } reason;
  std::string message;
};

// The step alone, as it arrives.
std::optional<StepRefusal> refuse_live_step(const Step& step);
// The step against the panel as it stands, before any step of its batch runs.
std::optional<StepRefusal> refuse_live_step_now(const Step& step, const Panel& panel, bool paused);
// Whether what the step does waits for the next update to be shown (an update step shows itself).
bool shown_by_the_next_update(const Step& step);

} // namespace kestrin
