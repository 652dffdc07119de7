/*
 * Turns scenario files and command line arguments into the same list of steps for a panel to run.
 * A JSON document is parsed under a nesting limit, its keys are checked, and its values are
 * appended as steps in a fixed order; the command line's forms go through the same name and number
 * readers, so both accept the same values. Bad input ends in a std::runtime_error: the JSON
 * library's own exceptions are converted on the way out, and a scenario's errors get the file's
 * path in front.
 */
#include "scenario.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "../files/input_file.h"
#include "../sim/token_names.h"

namespace kestrin {

namespace {

using Json = nlohmann::json;

std::string known_names() {
  std::string list;
  for (const TokenName& n : token_names()) list += (list.empty() ? "" : ", ") + std::string(n.name);
  return list;
}

// A name that does not resolve is an error that lists every known name, so a misspelt variable
// stops the scenario instead of setting nothing.
UINT32 token_of(const std::string& name) {
  auto token = parse_token(name);
  if (!token) throw std::runtime_error("unknown variable '" + name + "': give a token number or one of " + known_names());
  return *token;
}

// Scenario files are a few levels deep; a step nested deeper is a mistake
// or an attack, refused before it is built (printing it would recurse).
constexpr int kMaxNesting = 32;

// What a scenario file and each of its steps may hold: a misspelt key would
// otherwise be skipped and its steps never run.
void expect_keys(const Json& object, std::initializer_list<const char*> keys, const std::string& where) {
  for (auto& [key, value] : object.items()) {
    bool known = false;
    for (const char* k : keys) known = known || key == k;
    if (known) continue;
    std::string list;
    for (const char* k : keys) list += (list.empty() ? "\"" : ", \"") + std::string(k) + "\"";
    throw std::runtime_error("unknown key \"" + key + "\" in " + where + " (expected " + list + ")");
  }
}

// Strings are taken as well as numbers because JSON has no number for NaN or infinity: "Infinity"
// in quotes reaches parse_value, and so does "12.5".
double value_of(const Json& v, const std::string& what) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return parse_value(v.get<std::string>(), what);
  throw std::runtime_error(what + ": expected a number");
}

std::int32_t named_value_of(double v, const std::string& what) {
  // The finite and range checks come before the cast, which is undefined for a double that does
  // not fit. 2147483647 passes; 2147483648, 1.5 and NaN are refused.
  if (!std::isfinite(v) || v != std::floor(v) || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max())
    throw std::runtime_error(what + ": a named variable holds a 32-bit whole number");
  return static_cast<std::int32_t>(v);
}

void add_sets(const Json& sets, std::vector<Step>& steps) {
  if (!sets.is_object()) throw std::runtime_error("\"set\" must map variable names to values");
  // The JSON library keeps an object's keys sorted, so the sets run in name order, not the file's:
  // altitude before bank however they are written. Where order matters, use separate script steps.
  for (auto& [name, value] : sets.items()) steps.push_back(SetStep{token_of(name), value_of(value, name)});
}

void add_named(const Json& named, std::vector<Step>& steps) {
  if (!named.is_object()) throw std::runtime_error("\"named\" must map names to values");
  for (auto& [name, value] : named.items()) steps.push_back(NamedStep{name, named_value_of(value_of(value, name), name)});
}

// The first equals sign splits, so the value may hold more of them. An empty name is refused here;
// an empty value passes and is refused later by parse_value.
std::pair<std::string, std::string> split_assignment(const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) throw std::runtime_error("expected name=value, found '" + text + "'");
  return {text.substr(0, eq), text.substr(eq + 1)};
}

// Appends what one script step asks for. A "set" or "named" step adds one step per entry, so an
// empty object adds none. Wrong JSON types throw the library's exceptions, which both callers
// convert. A relative picture path is joined to base; an absolute one replaces it.
void add_script_step(const Json& step, const std::filesystem::path& base, std::vector<Step>& steps) {
  // Exactly one key, since the key names the kind and two would leave their order unclear. The
  // message quotes at most 80 characters of the step.
  if (!step.is_object() || step.size() != 1)
    throw std::runtime_error("each script step is an object with one key, found " + step.dump().substr(0, 80));
  const std::string kind = step.begin().key();
  const Json& arg = step.begin().value();
  if (kind == "update") steps.push_back(UpdateStep{update_count(value_of(arg, "\"update\""), "\"update\"")});
  else if (kind == "set") add_sets(arg, steps);
  else if (kind == "named") add_named(arg, steps);
  else if (kind == "render") steps.push_back(RenderStep{base / arg.get<std::string>()});
  else if (kind == "click") {
    ClickStep click;
    if (!arg.is_object()) throw std::runtime_error("\"click\" takes {\"x\": X, \"y\": Y} and optionally \"gauge\"");
    expect_keys(arg, {"gauge", "x", "y"}, "a click step");
    if (arg.contains("gauge")) click.gauge = arg["gauge"].get<std::string>();
    // at() throws when the key is missing, so x and y are required while gauge is optional.
    click.x = value_of(arg.at("x"), "click x");
    click.y = value_of(arg.at("y"), "click y");
    steps.push_back(click);
  } else
    throw std::runtime_error("unknown script step '" + kind + "'");
}

} // namespace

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
  // Names go through token_of like a scenario's, so a name missing from the token table throws
  // here.
  for (const auto& [name, value] : values) steps.push_back(SetStep{token_of(name), value});
  return steps;
}

// Reads the spellings of NaN and infinity first, as the JSON parser refuses them, then anything
// that is a JSON number. So "1e3" gives 1000, while "+5", ".5" and "0x10" are errors.
double parse_value(const std::string& text, const std::string& what) {
  if (text == "NaN" || text == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (text == "Infinity" || text == "inf") return std::numeric_limits<double>::infinity();
  if (text == "-Infinity" || text == "-inf") return -std::numeric_limits<double>::infinity();
  // The command line's numbers are read as a scenario file's are: JSON numbers.
  const bool padded = text.empty() || std::isspace(static_cast<unsigned char>(text.front())) ||
                      std::isspace(static_cast<unsigned char>(text.back()));
  // The JSON parser skips surrounding white space, so without this check " 5" would be read as 5.
  if (!padded) {
    try {
      const Json number = Json::parse(text);
      // Text such as true or [1] is valid JSON but no number; it falls through to the error at the
      // end.
      if (number.is_number()) return number.get<double>();
    } catch (const Json::out_of_range&) {
      // This handler must stand before the general one, its base class, or 1e400 would be reported
      // as not a number.
      throw std::runtime_error(what + ": '" + text + "' is beyond the range of a FLOAT64");
    } catch (const Json::exception&) {
    }
  }
  throw std::runtime_error(what + ": '" + text + "' is not a number");
}

int update_count(double count, const std::string& what) {
  // The range test is negated as a whole so that NaN, which fails every comparison, is refused
  // too. 2.5 passes the range but not the floor test.
  if (!(count >= 1 && count <= kMaxUpdateCount) || count != std::floor(count))
    throw std::runtime_error(what + " needs a whole count from 1 to " + std::to_string(kMaxUpdateCount));
  return static_cast<int>(count);
}

SetStep parse_set(const std::string& assignment) {
  auto [name, value] = split_assignment(assignment);
  return SetStep{token_of(name), parse_value(value, name)};
}

NamedStep parse_named(const std::string& assignment) {
  auto [name, value] = split_assignment(assignment);
  return NamedStep{name, named_value_of(parse_value(value, name), name)};
}

ClickStep parse_click(const std::string& text) {
  ClickStep click;
  std::string where = text;
  // The last colon splits, so a gauge's name may hold colons itself: "a:b:10,20" is gauge "a:b" at
  // 10,20. Without a colon the gauge keeps its default.
  if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    click.gauge = text.substr(0, colon);
    where = text.substr(colon + 1);
  }
  const auto comma = where.find(',');
  if (comma == std::string::npos) throw std::runtime_error("expected --click x,y or gauge:x,y, found '" + text + "'");
  click.x = parse_value(where.substr(0, comma), "click x");
  click.y = parse_value(where.substr(comma + 1), "click y");
  return click;
}

std::vector<Step> parse_script_step(const std::string& json_text) {
  Json step;
  try {
    // The callback's std::runtime_error is not a Json::exception, so it passes the handler below
    // with its own message instead of becoming "malformed JSON".
    step = Json::parse(json_text, [](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxNesting) throw std::runtime_error("nested deeper than " + std::to_string(kMaxNesting) + " levels");
      return true;
    });
  } catch (const Json::exception&) {
    throw std::runtime_error("malformed JSON");
  }
  std::vector<Step> steps;
  try {
    // With an empty base, a picture's relative path stays relative to the current folder.
    add_script_step(step, {}, steps);
  } catch (const Json::exception& e) {
    throw std::runtime_error(e.what());
  }
  return steps;
}

Scenario read_scenario(const std::filesystem::path& path) { return parse_scenario(read_input_file(path, kScenarioFile), path); }

// Parses text already read; path gives the folder that the panel and picture paths are relative
// to, and the name put in errors.
Scenario parse_scenario(const std::string& text, const std::filesystem::path& path) {
  Json doc;
  try {
    doc = Json::parse(text, [&path](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxNesting)
        throw std::runtime_error(path.string() + ": nested deeper than " + std::to_string(kMaxNesting) + " levels");
      return true;
    });
  } catch (const Json::exception& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
  if (!doc.is_object()) throw std::runtime_error(path.string() + ": a scenario is a JSON object");
  Scenario s;
  try {
    expect_keys(doc, {"panel", "gauges", "set", "named", "script"}, "the scenario");
    if (doc.contains("panel")) s.panel = path.parent_path() / doc["panel"].get<std::string>();
    if (doc.contains("gauges"))
      for (const Json& g : doc["gauges"]) s.gauges.push_back(g.get<std::string>());
    // Sets come first, then named values, then the script, wherever the keys stand in the file:
    // the script starts from the state the other two make.
    if (doc.contains("set")) add_sets(doc["set"], s.steps);
    if (doc.contains("named")) add_named(doc["named"], s.steps);
    if (doc.contains("script")) {
      if (!doc["script"].is_array()) throw std::runtime_error("\"script\" must be a list of steps");
      for (const Json& step : doc["script"]) add_script_step(step, path.parent_path(), s.steps);
    }
  } catch (const Json::exception& e) {
    // Two handlers are needed because the JSON library's exceptions do not derive from
    // std::runtime_error. Both add the path, which the helpers do not know.
    throw std::runtime_error(path.string() + ": " + e.what());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
  return s;
}

} // namespace kestrin
