/*
 * Turns a flight written as JSON or CSV text into a Timeline, and a Timeline into the steps that
 * fly it. Both parsers hand each moment to Timeline::add_moment, which enforces time order and
 * limits, then files variable values into one series per token and named values and clicks into an
 * action list. values_at samples the series at a time, and TimelinePlayer turns samples into steps
 * for what has changed, walking the action list forwards, so its times must rise unless seek is
 * called. timeline_steps runs a player at a fixed rate, one update per tick, while timeline_json
 * writes a Timeline out in the JSON form.
 */
#include "timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "files/input_file.h"
#include "scenario.h"
#include "sim/token_names.h"

namespace kestrin {

namespace {

using Json = nlohmann::json;

// A timeline longer than a day, or denser than this, is not a flight.
constexpr double kLongestTimeline = 86400;
// A moment counts against this even when it carries no values or actions, since add_moment counts
// calls.
constexpr std::size_t kMostMoments = 1'000'000;

UINT32 token_of(const std::string& name) {
  auto token = parse_token(name);
  if (!token) throw std::runtime_error("timeline: unknown variable '" + name + "'");
  return *token;
}

// json_value is shared with scenario files and its errors name only the value, so they are
// rethrown with the prefix the other timeline errors carry.
double number_of(const Json& v, const std::string& what) {
  try {
    return json_value(v, what);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("timeline: " + std::string(e.what()));
  }
}

// Times within this of each other are the same moment: a recorded moment's
// time, written and read back, meets the update it was recorded at exactly.
constexpr double kSameTime = 1e-9;

// A misspelt key would otherwise be passed by, and its values never flown.
void expect_keys(const Json& object, std::initializer_list<std::string_view> keys, const char* where) {
  for (auto& [key, value] : object.items()) {
    bool known = false;
    for (std::string_view k : keys) known = known || key == k;
    if (known) continue;
    std::string list;
    // For the top-level object the list reads "timeline", "rate": the comma goes in only once the
    // list has something in it.
    for (std::string_view k : keys) list += (list.empty() ? "\"" : ", \"") + std::string(k) + "\"";
    throw std::runtime_error("timeline: unknown key \"" + key + "\" in " + where + " (expected " + list + ")");
  }
}

// One moment of the JSON form, added to the timeline; values is room kept between moments.
void add_moment(Timeline& timeline, const Json& m, std::map<UINT32, double>& values) {
  if (!m.is_object() || !m.contains("t"))
    throw std::runtime_error("timeline: each moment is {\"t\": seconds, \"set\": {...}}");
  expect_keys(m, {"t", "set", "named", "clicks"}, "a moment");
  // m is const, and operator[] on a const object requires the key to exist, so each lookup here
  // comes after a contains check.
  const double t = number_of(m["t"], "t");
  // The map is reused from moment to moment; without clearing it, the previous moment's values
  // would be recorded again at this time.
  values.clear();
  if (m.contains("set")) {
    if (!m["set"].is_object()) throw std::runtime_error("timeline: \"set\" must map variable names to values");
    // Two keys that parse to the same token leave one value, that of the key sorting later,
    // because Json keeps object keys in sorted order.
    for (auto& [name, value] : m["set"].items()) values[token_of(name)] = number_of(value, name);
  }
  std::map<std::string, std::int32_t> named;
  std::vector<ClickStep> clicks;
  try {
    if (m.contains("named")) {
      if (!m["named"].is_object()) throw std::runtime_error("\"named\" must map names to values");
      for (auto& [name, value] : m["named"].items()) named[name] = named_value(json_value(value, name), name);
    }
    if (m.contains("clicks")) {
      if (!m["clicks"].is_array())
        throw std::runtime_error("\"clicks\" is a list of {\"gauge\": ..., \"x\": ..., \"y\": ...}");
      for (const Json& click : m["clicks"]) clicks.push_back(json_click(click));
    }
  } catch (const Json::exception& e) {
    // The library's exceptions do not derive from std::runtime_error, so they need a handler of
    // their own to leave here as one.
    throw std::runtime_error("timeline: " + std::string(e.what()));
  } catch (const std::runtime_error& e) {
    const std::string why = e.what();
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix and avoids writing it twice.
    throw std::runtime_error(why.rfind("timeline: ", 0) == 0 ? why : "timeline: " + why);
  }
  timeline.add_moment(t, values, named, clicks);
}

Timeline parse_json(const std::string& text) {
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::exception&) {
    throw std::runtime_error("timeline: malformed JSON");
  }
  if (!doc.is_object() || !doc.contains("timeline") || !doc["timeline"].is_array())
    throw std::runtime_error("timeline: expected {\"timeline\": [{\"t\": ..., \"set\": {...}}, ...]}");
  expect_keys(doc, {"timeline", "rate"}, "the timeline");
  Timeline timeline;
  if (doc.contains("rate")) {
    const double rate = number_of(doc["rate"], "rate");
    // Written as a negated range so that NaN, which number_of accepts as a string, fails it too;
    // rate < 1 || rate > 60 would let NaN through.
    if (!(rate >= 1 && rate <= 60)) throw std::runtime_error("timeline: the rate is from 1 to 60 updates a second");
    timeline.rate = rate;
  }
  std::map<UINT32, double> values;
  for (const Json& m : doc["timeline"]) add_moment(timeline, m, values);
  return timeline;
}

// Cells are split at every comma, with no quoting, and lose the spaces around them: " 250 , 3"
// gives "250" and "3". Tabs are kept.
std::vector<std::string> split_csv_line(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, ',')) {
    while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\r')) cell.pop_back();
    cell.erase(0, cell.find_first_not_of(' '));
    cells.push_back(cell);
  }
  // A last cell left empty is still a cell.
  std::string_view rest = line;
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.remove_suffix(1);
  if (!rest.empty() && rest.back() == ',') cells.emplace_back();
  return cells;
}

// The first line with content is the header, which fixes the token each later column sets. An
// empty cell adds no point for its variable at that time, so a variable that interpolates passes
// through it: with 0 at 0 s, an empty cell at 1 s and 10 at 2 s, values_at(1) gives 5.
Timeline parse_csv(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::vector<UINT32> columns;
  Timeline timeline;
  std::map<UINT32, double> values;
  int line_number = 0;
  while (std::getline(in, line)) {
    // Blank lines are counted before they are skipped, so the number in an error matches the line
    // in the text.
    ++line_number;
    const auto cells = split_csv_line(line);
    if (cells.empty() || (cells.size() == 1 && cells[0].empty())) continue;
    if (columns.empty()) {
      if (cells[0] != "t" && cells[0] != "time") throw std::runtime_error("timeline: the CSV header starts with t");
      if (cells.size() - 1 > kMostTimelineVariables)
        throw std::runtime_error("timeline: the CSV header names " + std::to_string(cells.size() - 1) +
                                 " variables, more than " + std::to_string(kMostTimelineVariables));
      for (std::size_t i = 1; i < cells.size(); ++i) columns.push_back(token_of(cells[i]));
      continue;
    }
    if (cells.size() != columns.size() + 1)
      throw std::runtime_error("timeline: line " + std::to_string(line_number) + " has " + std::to_string(cells.size()) +
                               " cells, the header " + std::to_string(columns.size() + 1));
    const double t = parse_value(cells[0], "timeline line " + std::to_string(line_number));
    values.clear();
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (!cells[i + 1].empty())
        values[columns[i]] = parse_value(cells[i + 1], "timeline line " + std::to_string(line_number));
    timeline.add_moment(t, values);
  }
  if (columns.empty()) throw std::runtime_error("timeline: empty");
  return timeline;
}

} // namespace

// Appends one moment; times may repeat but not go back, which keeps each series and the action
// list sorted for the searches and walks elsewhere. The variable limit is met inside the loop,
// after earlier values may have been added, so a caller must drop the timeline once this throws,
// as the parsers do.
void Timeline::add_moment(double t, const std::map<UINT32, double>& values, const std::map<std::string, std::int32_t>& named,
                          const std::vector<ClickStep>& clicks) {
  auto moment = [&] { return "timeline: moment " + std::to_string(moments_ + 1); };
  if (!std::isfinite(t) || t < 0 || t > kLongestTimeline)
    throw std::runtime_error(moment() + " has no time from 0 to a day");
  // Equal times are allowed so a value can jump: after 0 at 5 s and then 10 at 5 s, values_at(5)
  // takes the later point, 10.
  if (moments_ > 0 && t < duration_) throw std::runtime_error(moment() + " is earlier than the one before");
  if (moments_ >= kMostMoments) throw std::runtime_error("timeline: too many moments");
  // Values, named values and clicks share one budget, checked before anything is stored.
  const std::size_t more = values.size() + named.size() + clicks.size();
  if (values_ + more > kMostTimelineValues)
    throw std::runtime_error("timeline: more than " + std::to_string(kMostTimelineValues) + " values");
  for (const auto& [token, value] : values) {
    auto series = series_.find(token);
    if (series == series_.end()) {
      if (series_.size() >= kMostTimelineVariables)
        throw std::runtime_error("timeline: more than " + std::to_string(kMostTimelineVariables) + " variables");
      // A series is created only when a point is about to be added to it, so values_at can count
      // on each having at least one.
      series = series_.emplace(token, std::vector<std::pair<double, double>>()).first;
    }
    series->second.emplace_back(t, value);
  }
  if (!named.empty() || !clicks.empty()) actions_.push_back({t, named, clicks});
  values_ += more;
  duration_ = t;
  ++moments_;
}

// Gives back the spare room the vectors grew while moments were being added; parse_timeline calls
// it after the last one.
void Timeline::finish() {
  for (auto& [token, series] : series_) series.shrink_to_fit();
  actions_.shrink_to_fit();
}

// Gives every variable a value at any time, by a binary search in each series.
std::map<UINT32, double> Timeline::values_at(double t) const {
  std::map<UINT32, double> values;
  for (const auto& [token, series] : series_) {
    // The first moment after t; the one before it is at or before t (the same time counting as reached).
    auto after =
        std::upper_bound(series.begin(), series.end(), t + kSameTime, [](double v, const auto& p) { return v < p.first; });
    // Before its first point a variable already has that point's value; after its last it keeps
    // the last one. In between, a token that holds keeps the earlier point's value until the next
    // is reached, and a point within kSameTime of t is taken exactly rather than blended.
    if (after == series.begin()) values[token] = after->second;
    else if (after == series.end() || token_holds(token) || std::prev(after)->first >= t - kSameTime)
      values[token] = std::prev(after)->second;
    else {
      // Here t lies more than kSameTime from both neighbours, so t1 - t0 cannot be zero. With 100
      // at 2 s and 200 at 4 s, t = 2.5 gives 100 + 100 * 0.5 / 2 = 125.
      const auto& [t0, v0] = *std::prev(after);
      const auto& [t1, v1] = *after;
      values[token] = v0 + (v1 - v0) * (t - t0) / (t1 - t0);
    }
  }
  return values;
}

// The first character that is not white space picks the form: '{' means JSON, and anything else,
// empty text included, goes to the CSV parser.
Timeline parse_timeline(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  Timeline timeline = first != std::string::npos && text[first] == '{' ? parse_json(text) : parse_csv(text);
  if (timeline.empty()) throw std::runtime_error("timeline: no moments");
  timeline.finish();
  return timeline;
}

Timeline read_timeline(const std::filesystem::path& path) {
  // A recorded flight is as large as a scenario may be.
  constexpr InputKind kTimelineFile{"timeline", kScenarioFile.limit};
  const std::string text = read_input_file(path, kTimelineFile);
  // Only parse errors get the path put in front here; whatever read_input_file throws passes
  // unchanged.
  try {
    return parse_timeline(text);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

// Checks the outer shape only, so text that passes can still be refused by parse_timeline. Text
// not starting with '{' counts as CSV, and JSON that does not parse gives false.
bool looks_like_timeline(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || text[first] != '{') return true;
  try {
    const Json doc = Json::parse(text);
    return doc.is_object() && doc.contains("timeline") && doc["timeline"].is_array();
  } catch (const Json::exception&) {
    return false;
  }
}

namespace {

// A value as the file writes it: a whole number plainly, NaN and the infinities as their strings.
Json value_json(double v) {
  // JSON has no NaN or infinity, and the library would write them as null, which would lose the
  // value.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  // The bound is 2^53, below which whole doubles convert to a 64-bit integer exactly; 250.0 is
  // written as 250.
  if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0) return static_cast<std::int64_t>(v);
  return v;
}

} // namespace

std::string timeline_json(const Timeline& timeline) {
  using Ordered = nlohmann::ordered_json;
  // The moments again: every time a variable names, with each variable's
  // last value there, and each action at its time in order, the first at a
  // time in that time's moment and the others in moments of their own.
  std::map<double, std::map<UINT32, double>> values;
  // Assigning into the map keeps the last of several values a variable has at one time.
  for (const auto& [token, series] : timeline.series())
    for (const auto& [t, value] : series) values[t][token] = value;
  const auto& actions = timeline.actions();
  std::size_t next = 0;
  std::vector<Ordered> moments;
  auto moment_at = [](double t, const std::map<UINT32, double>& set) {
    Ordered moment = {{"t", value_json(t)}};
    if (set.empty()) return moment;
    Ordered named_values = Ordered::object();
    for (const auto& [token, value] : set) named_values[token_label(token)] = value_json(value);
    moment["set"] = std::move(named_values);
    return moment;
  };
  auto with_actions = [](Ordered moment, const TimelineActions& a) {
    if (!a.named.empty()) moment["named"] = a.named;
    if (a.clicks.empty()) return moment;
    Ordered clicks = Ordered::array();
    for (const ClickStep& c : a.clicks) {
      Ordered click = Ordered::object();
      if (!c.gauge.empty()) click["gauge"] = c.gauge;
      click["x"] = value_json(c.x);
      click["y"] = value_json(c.y);
      clicks.push_back(std::move(click));
    }
    moment["clicks"] = std::move(clicks);
    return moment;
  };
  // Writes out the actions strictly earlier than t, each as a moment without values; one at
  // exactly t is left for the moment that carries the values.
  auto actions_before = [&](double t) {
    for (; next < actions.size() && actions[next].t < t; ++next)
      moments.push_back(with_actions(moment_at(actions[next].t, {}), actions[next]));
  };
  for (const auto& [t, set] : values) {
    actions_before(t);
    Ordered moment = moment_at(t, set);
    // Exact comparison works because a moment's values and actions were stored with the same t.
    // With values at 0 and 5 and actions at 3, 5 and 5, the moments are 0, 3, 5 with values and
    // the first action, then 5 with the second.
    moments.push_back(next < actions.size() && actions[next].t == t ? with_actions(std::move(moment), actions[next++])
                                                                    : moment);
    for (; next < actions.size() && actions[next].t == t; ++next)
      moments.push_back(with_actions(moment_at(t, {}), actions[next]));
  }
  // No stored time is infinite, so this writes out every action left after the last variable
  // moment.
  actions_before(std::numeric_limits<double>::infinity());
  // A flight that goes on after its last variable and action ends where it ended.
  if (moments.empty() || moments.back()["t"].get<double>() < timeline.duration())
    moments.push_back(moment_at(timeline.duration(), {}));
  // One moment a line: a recording reads, and differs, moment by moment.
  std::string text = "{";
  if (timeline.rate) text += "\"rate\": " + Ordered(value_json(*timeline.rate)).dump() + ", ";
  text += "\"timeline\": [";
  // The replace handler writes a replacement character for bytes that are not valid UTF-8 in a
  // name, where the default would throw.
  for (std::size_t i = 0; i < moments.size(); ++i)
    text += (i ? ",\n  " : "\n  ") + moments[i].dump(-1, ' ', false, Ordered::error_handler_t::replace);
  text += "\n]}\n";
  return text;
}

// Steps to run before the update at t: variables that differ from what was last sent, then the
// actions reached since the previous call. The first call sends every variable. At 18 updates a
// second, an action at 0.1 s is played at the third update, t = 2/18, about 0.111.
std::vector<Step> TimelinePlayer::steps_at(double t) {
  std::vector<Step> steps;
  for (const auto& [token, value] : timeline_.values_at(t)) {
    auto it = flown_.find(token);
    // NaN never equals itself, so without the second test a variable staying at NaN would be sent
    // again at every update.
    const bool same = it != flown_.end() && (it->second == value || (std::isnan(it->second) && std::isnan(value)));
    if (same) continue;
    flown_[token] = value;
    steps.push_back(SetStep{token, value});
  }
  const auto& actions = timeline_.actions();
  for (; next_actions_ < actions.size() && actions[next_actions_].t <= t + kSameTime; ++next_actions_) {
    for (const auto& [name, value] : actions[next_actions_].named) steps.push_back(NamedStep{name, value});
    for (const ClickStep& c : actions[next_actions_].clicks) steps.push_back(c);
  }
  return steps;
}

// Forgetting what was sent makes the next steps_at send every variable afresh, as the panel may
// hold values from elsewhere in the flight. Actions up to and including t are skipped, not played.
void TimelinePlayer::seek(double t) {
  flown_.clear();
  next_actions_ = 0;
  const auto& actions = timeline_.actions();
  while (next_actions_ < actions.size() && actions[next_actions_].t <= t + kSameTime) ++next_actions_;
}

// The result must be above 0: timeline_steps divides by it, and the step runner takes a step whose
// rate is 0 as not yet flown.
double timeline_rate(const Timeline& timeline, double rate_hz) { return timeline.rate.value_or(rate_hz); }

namespace {

// A picture's time as its name gives it: "at_10s", "at_2.5s".
std::string picture_time_name(double seconds) {
  // %g drops trailing zeros, and times within a day stay below the size where it would write an
  // exponent with '+', which a picture name may not hold.
  char text[32];
  std::snprintf(text, sizeof text, "at_%.6gs", seconds);
  return text;
}

} // namespace

// A 2 s flight at 18 a second takes 37 updates, at t = 0 to 36/18; one of 2.01 s takes 38, the
// last at about 2.056. The small amount subtracted before rounding up keeps floating-point error
// in the product from adding an update. A duration of 0 still gets one.
std::vector<Step> timeline_steps(const Timeline& timeline, double rate_hz, double picture_every) {
  std::vector<Step> steps;
  const double rate = timeline_rate(timeline, rate_hz);
  // Through the first update at or after the last moment, so that moment is flown too.
  const auto updates = static_cast<long>(std::ceil(timeline.duration() * rate - 1e-6)) + 1;
  TimelinePlayer player(timeline);
  long picture = 1; // the next multiple of picture_every to show
  for (long k = 0; k < updates; ++k) {
    // Worked out from k each time rather than summed, so rounding does not build up over a long
    // flight.
    const double t = static_cast<double>(k) / rate;
    const auto before = player.steps_at(t);
    steps.insert(steps.end(), before.begin(), before.end());
    steps.push_back(UpdateStep{1});
    // Pictures follow the update because they show the window it left. With picture_every 10 and a
    // 25 s flight they fall at 10 and 20; an interval shorter than an update can put several after
    // one update, and 0 or less asks for none.
    if (picture_every > 0)
      for (; static_cast<double>(picture) * picture_every <= t + kSameTime &&
             static_cast<double>(picture) * picture_every <= timeline.duration() + kSameTime;
           ++picture)
        steps.push_back(ExpectPictureStep{picture_time_name(static_cast<double>(picture) * picture_every)});
  }
  return steps;
}

} // namespace kestrin
