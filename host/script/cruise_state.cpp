/*
 * Builds a fixed list of set steps from a table of variable names and values, giving the caller a
 * fresh vector that it may change.
 */
#include "cruise_state.h"

#include <utility>

#include "scenario.h"

namespace kestrin {

std::vector<SetStep> cruise_state() {
  // clang-format off
  static const std::pair<const char*, double> values[] = {
    {"airspeed",          250.0},  {"selected_airspeed",   250.0},  {"speed_hold",        1.0},
    {"altitude",        12000.0},  {"selected_altitude", 14000.0},  {"altitude_hold",     1.0},
    {"altitude_hold_value", 12000.0},
    {"vertical_speed",   1200.0},  {"pitch",                 2.0},  {"bank",              0.0},
    {"heading",            90.0},  {"compass_heading",      90.0},  {"selected_heading", 100.0},
    {"selected_course",    95.0},  {"lateral_deviation",    12.0},  {"relative_bearing",  28.0},
    {"nav_distance",       24.6},  {"baro_inches",         29.92},  {"baro_millibars",  1013.0},
    {"selected_mach",      0.62},  {"heading_mode",          1.0},  {"autopilot_engaged", 1.0},
    {"autothrottle",        1.0},
  };
  // clang-format on
  std::vector<SetStep> steps;
  // Names become tokens on each call, and token_named throws for one it does not know, so a
  // misspelt table entry shows up when this runs and not when it is built.
  for (const auto& [name, value] : values) steps.push_back(SetStep{token_named(name), value});
  return steps;
}

} // namespace kestrin
