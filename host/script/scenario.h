// A scenario: the panel to load, the flight state, and a script of updates,
// clicks, changes and renders, from a JSON file or the command line.
//
//   {"panel": "panel.cfg",                  or "gauges": ["beacon_light_switch", ...]
//    "set": {"airspeed": 250, "368": 1},     host variables by name or token
//    "named": {"apu": 2},                    named variables
//    "script": [{"update": 2},
//               {"click": {"gauge": "beacon_light_switch", "x": 5, "y": 10}},
//               {"click": {"x": 400, "y": 300}},
//               {"set": {"altitude": 1000}}, {"named": {"apu": 0}},
//               {"render": "out.png"},
//               {"timeline": "flight.json"},      a recorded flight flown here (timeline.h)
//               {"expect_picture": "climb"}]}     a picture kestrin-panel test compares
//
// "timeline": "flight.json" beside "script" flies the timeline before the
// script's steps.
//
// Each script step is an object of one key, the step's kind (step.h).
// Values may be numbers or "NaN", "Infinity", "-Infinity".
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "step.h"

namespace kestrin {

struct Scenario {
  std::optional<std::filesystem::path> panel;
  std::vector<std::string> gauges;
  std::vector<Step> steps;
};

// Throws std::runtime_error with a one-line reason. A timeline file is read as
// a scenario that flies it on the built-in panel. Every timeline the scenario
// names is read (read_timelines).
Scenario read_scenario(const std::filesystem::path& path);
// Reads the timeline of every timeline step not yet read. Throws std::runtime_error.
void read_timelines(std::vector<Step>& steps);
// A scenario's text; path names it in errors and places its relative files.
Scenario parse_scenario(const std::string& text, const std::filesystem::path& path);
SetStep parse_set(const std::string& assignment);     // name=value
NamedStep parse_named(const std::string& assignment); // name=value
ClickStep parse_click(const std::string& text);       // x,y or gauge:x,y
// One script step from its JSON text, as a scenario file's script holds it.
std::vector<Step> parse_script_step(const std::string& json_text);
// A number as a JSON file writes it, or "NaN", "Infinity", "-Infinity":
// --set and scenario files read the same numbers.
double parse_value(const std::string& text, const std::string& what);

// What scenario files and timelines read alike: a value (a JSON number, or
// "NaN", "Infinity", "-Infinity"), a named variable's 32-bit whole number,
// and a click {"gauge": G, "x": X, "y": Y} (gauge optional). Each throws
// std::runtime_error naming what.
double json_value(const nlohmann::json& value, const std::string& what);
std::int32_t named_value(double value, const std::string& what);
ClickStep json_click(const nlohmann::json& click);

// A whole count of updates from 1 to kMaxUpdateCount; what names it in the error.
int update_count(double count, const std::string& what);

// A host variable's token from its readable name or number; an error listing the names otherwise.
UINT32 token_named(const std::string& name);

} // namespace kestrin
