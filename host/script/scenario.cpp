/*
 * Turns scenario files, single JSON steps and command-line text into one list of typed steps,
 * throwing std::runtime_error with a readable message for bad input. A scenario's text is parsed
 * under a nesting limit, its keys are checked, and each script entry goes to the reader for its
 * kind. The JSON and command-line forms meet in the same number and name checks, so both accept
 * the same values. Parsing only records where timelines are; their files are read in a separate
 * last pass.
 */
#include "scenario.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <type_traits>

#include "files/input_file.h"
#include "sim/token_names.h"
#include "timeline.h"

namespace kestrin {

namespace {

using Json = nlohmann::json;

std::string known_names() {
  std::string list;
  for (const TokenName& n : token_names()) list += (list.empty() ? "" : ", ") + std::string(n.name);
  return list;
}

// Scenario files are a few levels deep; a step nested deeper is a mistake
// or an attack, refused before it is built (printing it would recurse).
constexpr int kMaxNesting = 32;

// What a scenario file and each of its steps may hold: a misspelt key would
// otherwise be skipped and its steps never run.
void expect_keys(const Json& object, std::initializer_list<const char*> keys, const std::string& where) {
  // Refuses extra keys only; a key that is missing is for the caller to notice.
  for (auto& [key, value] : object.items()) {
    bool known = false;
    for (const char* k : keys) known = known || key == k;
    if (known) continue;
    std::string list;
    for (const char* k : keys) list += (list.empty() ? "\"" : ", \"") + std::string(k) + "\"";
    throw std::runtime_error("unknown key \"" + key + "\" in " + where + " (expected " + list + ")");
  }
}

double value_of(const Json& v, const std::string& what) { return json_value(v, what); }
std::int32_t named_value_of(double v, const std::string& what) { return named_value(v, what); }

// Adds one step per name. A nlohmann::json object is walked in key order, not file order, so {"b":
// 1, "a": 2} sets a before b.
void add_sets(const Json& sets, std::vector<Step>& steps) {
  if (!sets.is_object()) throw std::runtime_error("\"set\" must map variable names to values");
  for (auto& [name, value] : sets.items())
    steps.emplace_back(std::in_place_type<SetStep>, SetStep{token_named(name), value_of(value, name)});
}

void add_named(const Json& named, std::vector<Step>& steps) {
  if (!named.is_object()) throw std::runtime_error("\"named\" must map names to values");
  for (auto& [name, value] : named.items()) steps.push_back(NamedStep{name, named_value_of(value_of(value, name), name)});
}

// Splits at the first '=', so "a=b=c" gives "a" and "b=c". An empty value gets through here and is
// refused when it is parsed as a number.
std::pair<std::string, std::string> split_assignment(const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) throw std::runtime_error("expected name=value, found '" + text + "'");
  return {text.substr(0, eq), text.substr(eq + 1)};
}

// Each kind's reader: the key's argument to the steps it stands for. Every
// kind of step has one, or the dispatch below does not build.
void read_script_step(std::type_identity<UpdateStep>, const Json& arg, const std::filesystem::path&,
                      std::vector<Step>& steps) {
  steps.push_back(UpdateStep{update_count(value_of(arg, "\"update\""), "\"update\"")});
}
void read_script_step(std::type_identity<SetStep>, const Json& arg, const std::filesystem::path&, std::vector<Step>& steps) {
  add_sets(arg, steps);
}
void read_script_step(std::type_identity<NamedStep>, const Json& arg, const std::filesystem::path&,
                      std::vector<Step>& steps) {
  add_named(arg, steps);
}
void read_script_step(std::type_identity<RenderStep>, const Json& arg, const std::filesystem::path& base,
                      std::vector<Step>& steps) {
  // An absolute path replaces base instead of being joined to it. An argument that is not a string
  // throws a JSON exception, which the public callers turn into std::runtime_error.
  steps.push_back(RenderStep{base / arg.get<std::string>()});
}
void read_script_step(std::type_identity<ClickStep>, const Json& arg, const std::filesystem::path&,
                      std::vector<Step>& steps) {
  steps.push_back(json_click(arg));
}
void read_script_step(std::type_identity<ExpectPictureStep>, const Json& arg, const std::filesystem::path&,
                      std::vector<Step>& steps) {
  // Anything but a string becomes an empty name, which the next test refuses, so both mistakes get
  // the same message.
  const std::string name = arg.is_string() ? arg.get<std::string>() : "";
  if (!is_picture_name(name))
    throw std::runtime_error(
        "\"expect_picture\" takes a picture name: 1 to 64 letters, digits, '_', '-' or '.', not starting with '.'");
  steps.push_back(ExpectPictureStep{name});
}
// Named here, read by read_timelines: a step from the live page is refused before any file is opened.
void read_script_step(std::type_identity<TimelineStep>, const Json& arg, const std::filesystem::path& base,
                      std::vector<Step>& steps) {
  if (!arg.is_string() || arg.get<std::string>().empty())
    throw std::runtime_error("\"timeline\" takes the timeline file's name");
  steps.push_back(TimelineStep{arg.get<std::string>(), base / arg.get<std::string>()});
}

// The step whose kind is the key, read by that kind's reader.
template <class... Kinds>
bool read_step_of_kind(std::variant<Kinds...>*, const std::string& key, const Json& arg, const std::filesystem::path& base,
                       std::vector<Step>& steps) {
  // Compares the key with each kind in turn, and || stops at the first match. The comma expression
  // runs that kind's reader and then yields true, so the result is false only when no kind has the
  // key.
  return ((key == Kinds::kind ? (read_script_step(std::type_identity<Kinds>{}, arg, base, steps), true) : false) || ...);
}

void add_script_step(const Json& step, const std::filesystem::path& base, std::vector<Step>& steps) {
  // One key per step keeps the order plain: {"update": 3} is a step, while {"update": 3, "click":
  // {}} would leave unsaid which comes first. The echoed text is cut at 80 bytes to keep the
  // message short.
  if (!step.is_object() || step.size() != 1)
    throw std::runtime_error("each script step is an object with one key, found " + step.dump().substr(0, 80));
  const std::string kind = step.begin().key();
  // The null pointer is never followed; it only lets the compiler deduce the list of kinds from
  // the Step variant.
  if (!read_step_of_kind(static_cast<Step*>(nullptr), kind, step.begin().value(), base, steps))
    throw std::runtime_error("unknown script step '" + kind + "'");
}

} // namespace

double json_value(const Json& v, const std::string& what) {
  if (v.is_number()) return v.get<double>();
  // Strings are taken too, because JSON has no way to write NaN or infinity as a number.
  if (v.is_string()) return parse_value(v.get<std::string>(), what);
  throw std::runtime_error(what + ": expected a number");
}

std::int32_t named_value(double v, const std::string& what) {
  // The range is tested before the cast, since converting a double that does not fit is undefined.
  // 2147483647 passes; 2147483648 and 1.5 are refused.
  if (!std::isfinite(v) || v != std::floor(v) || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max())
    throw std::runtime_error(what + ": a named variable holds a 32-bit whole number");
  return static_cast<std::int32_t>(v);
}

ClickStep json_click(const Json& arg) {
  ClickStep click;
  if (!arg.is_object()) throw std::runtime_error("a click is {\"x\": X, \"y\": Y} and optionally \"gauge\"");
  // Checked before the coordinates are looked for, so a misspelt key is named in the error instead
  // of showing up as a missing x or y.
  expect_keys(arg, {"gauge", "x", "y"}, "a click");
  if (arg.contains("gauge")) {
    if (!arg["gauge"].is_string()) throw std::runtime_error("a click's \"gauge\" is a gauge's id or module name");
    click.gauge = arg["gauge"].get<std::string>();
  }
  if (!arg.contains("x") || !arg.contains("y")) throw std::runtime_error("a click is at \"x\" and \"y\"");
  click.x = value_of(arg["x"], "click x");
  click.y = value_of(arg["y"], "click y");
  return click;
}

bool is_picture_name(std::string_view name) {
  // With the leading dot refused and no slash among the accepted characters, "." and ".." are not
  // names and no name contains a folder.
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

double parse_value(const std::string& text, const std::string& what) {
  // These words are matched exactly, before the JSON parser, which knows none of them.
  if (text == "NaN" || text == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (text == "Infinity" || text == "inf") return std::numeric_limits<double>::infinity();
  if (text == "-Infinity" || text == "-inf") return -std::numeric_limits<double>::infinity();
  // The command line's numbers are read as a scenario file's are: JSON numbers.
  const bool padded = text.empty() || std::isspace(static_cast<unsigned char>(text.front())) ||
                      std::isspace(static_cast<unsigned char>(text.back()));
  // The JSON parser would skip surrounding spaces, so padded text is kept from it and refused
  // below. Its grammar also refuses "+5", ".5" and "007".
  if (!padded) {
    try {
      const Json number = Json::parse(text);
      // Text such as true is valid JSON but no number, and falls through to the last throw.
      if (number.is_number()) return number.get<double>();
    } catch (const Json::out_of_range&) {
      // An overflowing number such as 1e999 ends here. This handler has to precede the one for
      // Json::exception, its base class, which would otherwise take it and give the vaguer
      // message.
      throw std::runtime_error(what + ": '" + text + "' is beyond the range of a FLOAT64");
    } catch (const Json::exception&) {
    }
  }
  throw std::runtime_error(what + ": '" + text + "' is not a number");
}

UINT32 token_named(const std::string& name) {
  auto token = parse_token(name);
  if (!token) throw std::runtime_error("unknown variable '" + name + "': give a token number or one of " + known_names());
  return *token;
}

int update_count(double count, const std::string& what) {
  // Written as a negated range so that NaN, which fails every comparison, is refused too. The cast
  // below is reached only with a whole number that fits.
  if (!(count >= 1 && count <= kMaxUpdateCount) || count != std::floor(count))
    throw std::runtime_error(what + " needs a whole count from 1 to " + std::to_string(kMaxUpdateCount));
  return static_cast<int>(count);
}

SetStep parse_set(const std::string& assignment) {
  auto [name, value] = split_assignment(assignment);
  return SetStep{token_named(name), parse_value(value, name)};
}

NamedStep parse_named(const std::string& assignment) {
  auto [name, value] = split_assignment(assignment);
  return NamedStep{name, named_value_of(parse_value(value, name), name)};
}

ClickStep parse_click(const std::string& text) {
  ClickStep click;
  std::string where = text;
  // The last colon divides gauge from point, so a gauge name may contain colons itself:
  // "a:b:10,20" is gauge "a:b" at 10, 20.
  if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    click.gauge = text.substr(0, colon);
    where = text.substr(colon + 1);
  }
  // The first comma divides the point; in "1,2,3" the y part is "2,3", which parse_value refuses.
  const auto comma = where.find(',');
  if (comma == std::string::npos) throw std::runtime_error("expected --click x,y or gauge:x,y, found '" + text + "'");
  click.x = parse_value(where.substr(0, comma), "click x");
  click.y = parse_value(where.substr(comma + 1), "click y");
  return click;
}

// Reads one step sent alone. It has no folder to start from, so paths stay as written, and a
// timeline step comes back with its file unread. A "set" or "named" step may yield several steps,
// or none if its object is empty.
std::vector<Step> parse_script_step(const std::string& json_text) {
  Json step;
  try {
    // The callback runs during parsing, so deep nesting stops before the whole value is built. Its
    // std::runtime_error is not a Json::exception and so passes the handler below with its own
    // message.
    step = Json::parse(json_text, [](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxNesting) throw std::runtime_error("nested deeper than " + std::to_string(kMaxNesting) + " levels");
      return true;
    });
  } catch (const Json::exception&) {
    throw std::runtime_error("malformed JSON");
  }
  std::vector<Step> steps;
  try {
    add_script_step(step, {}, steps);
  } catch (const Json::exception& e) {
    // Type errors from the JSON library are rethrown so that callers have a single exception type
    // to catch.
    throw std::runtime_error(e.what());
  }
  return steps;
}

Scenario read_scenario(const std::filesystem::path& path) {
  const std::string text = read_input_file(path, kScenarioFile);
  Scenario s;
  // A timeline given as a scenario is flown on the built-in panel.
  if (looks_like_timeline(text))
    s.steps.push_back(TimelineStep{path.filename().string(), path});
  else
    s = parse_scenario(text, path);
  // Runs for both branches, so the steps returned have their timelines loaded, or the call has
  // thrown.
  read_timelines(s.steps);
  return s;
}

// Loads only the steps whose timeline is still null, so calling it again reads nothing twice. The
// pointer is shared and const, so copies of a step use one timeline.
void read_timelines(std::vector<Step>& steps) {
  for (Step& step : steps)
    if (auto* t = std::get_if<TimelineStep>(&step); t && !t->timeline)
      t->timeline = std::make_shared<const Timeline>(read_timeline(t->path));
}

// Works on text alone and opens no file; path serves to resolve relative names and to open each
// error message.
Scenario parse_scenario(const std::string& text, const std::filesystem::path& path) {
  Json doc;
  try {
    doc = Json::parse(text, [&path](int depth, Json::parse_event_t, Json&) {
      // The message carries the path itself, because the handler below adds it only to JSON
      // exceptions.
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
    expect_keys(doc, {"panel", "gauges", "set", "named", "timeline", "script"}, "the scenario");
    // Relative to the scenario's own folder, not to the folder the program was started in.
    if (doc.contains("panel")) s.panel = path.parent_path() / doc["panel"].get<std::string>();
    if (doc.contains("gauges"))
      for (const Json& g : doc["gauges"]) s.gauges.push_back(g.get<std::string>());
    // The steps come out as set, named, timeline, script, whatever order the file has them in, so
    // the starting state is in place before the script runs.
    if (doc.contains("set")) add_sets(doc["set"], s.steps);
    if (doc.contains("named")) add_named(doc["named"], s.steps);
    // A timeline named beside the script flies before it.
    if (doc.contains("timeline"))
      read_script_step(std::type_identity<TimelineStep>{}, doc["timeline"], path.parent_path(), s.steps);
    if (doc.contains("script")) {
      if (!doc["script"].is_array()) throw std::runtime_error("\"script\" must be a list of steps");
      for (const Json& step : doc["script"]) add_script_step(step, path.parent_path(), s.steps);
    }
  } catch (const Json::exception& e) {
    // JSON exceptions do not derive from std::runtime_error, so each of the two needs its own
    // handler to get the path in front.
    throw std::runtime_error(path.string() + ": " + e.what());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
  return s;
}

} // namespace kestrin
