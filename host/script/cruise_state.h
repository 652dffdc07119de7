// The flight state trace, render and serve start from unless told otherwise.
#pragma once

#include <vector>

#include "step.h"

namespace kestrin {

// A climb at 250 knots through 12000 feet, heading 90, towards 14000 feet,
// with heading mode, autopilot and autothrottle engaged.
std::vector<SetStep> cruise_state();

} // namespace kestrin
