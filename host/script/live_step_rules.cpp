/*
 * Decides by a step's kind whether the live page may send it, in two rounds: first from the step
 * alone, then against the panel and its paused state. Each round visits the step with a struct
 * that has one overload per kind, so a kind without a rule does not build. An empty result means
 * the step is allowed. The second round lets through the kinds that the first has refused, so the
 * first must run before it.
 */
#include "live_step_rules.h"

#include <cmath>

namespace kestrin {

namespace {

using Verdict = std::optional<StepRefusal>;

struct AsItArrives {
  Verdict operator()(const SetStep&) const { return {}; }
  Verdict operator()(const NamedStep&) const { return {}; }
  Verdict operator()(const ClickStep&) const { return {}; }
  Verdict operator()(const RenderStep&) const {
    return StepRefusal{StepRefusal::malformed, "a render step writes a file: take GET /panel.png instead"};
  }
  Verdict operator()(const ExpectPictureStep&) const {
    return StepRefusal{StepRefusal::malformed,
                       "an expect_picture step marks a picture for kestrin-panel test: take GET /panel.png instead"};
  }
  Verdict operator()(const TimelineStep&) const {
    return StepRefusal{StepRefusal::malformed,
                       "a timeline step reads a file: send the timeline itself to POST /api/timeline"};
  }
  Verdict operator()(const UpdateStep& u) const {
    // Both ends are allowed: 1 and 200 pass, 0 and 201 are refused.
    if (u.count >= 1 && u.count <= kMaxLiveUpdates) return {};
    return StepRefusal{StepRefusal::malformed, "\"update\" takes a count from 1 to " + std::to_string(kMaxLiveUpdates)};
  }
};

// Borrows the panel by reference, for the length of one visit only.
struct AgainstThePanel {
  const Panel& panel;
  bool paused;

  Verdict operator()(const SetStep&) const { return {}; }
  Verdict operator()(const NamedStep&) const { return {}; }
  Verdict operator()(const RenderStep&) const { return {}; }        // refused as it arrived
  Verdict operator()(const ExpectPictureStep&) const { return {}; } // refused as it arrived
  Verdict operator()(const TimelineStep&) const { return {}; }      // refused as it arrived
  Verdict operator()(const ClickStep& c) const {
    // The scenario reader accepts "NaN" and "Infinity" as numbers, so a click can get this far
    // with a coordinate that is no point.
    if (!std::isfinite(c.x) || !std::isfinite(c.y))
      return StepRefusal{StepRefusal::malformed, "a click is at a finite point"};
    // An empty gauge means the click named none, so there is nothing to look up.
    if (!c.gauge.empty() && !panel.find_gauge(c.gauge))
      return StepRefusal{StepRefusal::no_such_gauge, "no gauge '" + c.gauge + "' on the panel"};
    return {};
  }
  Verdict operator()(const UpdateStep&) const {
    if (paused) return {};
    return StepRefusal{StepRefusal::running, "the panel is running: pause it before stepping updates"};
  }
};

// True for the kinds that change state without drawing. The kinds refused on arrival answer false,
// since they leave nothing waiting.
struct ShownByTheNextUpdate {
  bool operator()(const SetStep&) const { return true; }
  bool operator()(const NamedStep&) const { return true; }
  bool operator()(const UpdateStep&) const { return false; }
  bool operator()(const RenderStep&) const { return false; }
  bool operator()(const ExpectPictureStep&) const { return false; }
  bool operator()(const TimelineStep&) const { return false; }
  bool operator()(const ClickStep&) const { return true; }
};

} // namespace

std::optional<StepRefusal> refuse_live_step(const Step& step) { return std::visit(AsItArrives{}, step); }

std::optional<StepRefusal> refuse_live_step_now(const Step& step, const Panel& panel, bool paused) {
  return std::visit(AgainstThePanel{panel, paused}, step);
}

bool shown_by_the_next_update(const Step& step) { return std::visit(ShownByTheNextUpdate{}, step); }

} // namespace kestrin
