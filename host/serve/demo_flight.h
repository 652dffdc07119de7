// The built-in demo flight: a short circuit that moves every instrument
// smoothly. A take-off roll, rotation and a climbing turn to the south, a
// level cruise, then a descending turn back onto an approach with the glide
// slope captured, down to the runway; then it starts again.
#pragma once

#include <map>

#include "gauge_records.h"

namespace kestrin::serve {

// Seconds the circuit takes before it starts again.
constexpr double kDemoFlightSeconds = 200;

// The host variables of the demo at time t (seconds; any t, the circuit repeats).
std::map<UINT32, double> demo_flight_at(double t);

} // namespace kestrin::serve
