#include "timeline.h"

#include <algorithm>
#include <cmath>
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
constexpr std::size_t kMostMoments = 1'000'000;

UINT32 token_of(const std::string& name) {
  auto token = parse_token(name);
  if (!token) throw std::runtime_error("timeline: unknown variable '" + name + "'");
  return *token;
}

double number_of(const Json& v, const std::string& what) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return parse_value(v.get<std::string>(), what);
  throw std::runtime_error("timeline: " + what + ": expected a number");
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
  Timeline timeline;
  std::map<UINT32, double> values;
  for (const Json& m : doc["timeline"]) {
    if (!m.is_object() || !m.contains("t")) throw std::runtime_error("timeline: each moment is {\"t\": seconds, \"set\": {...}}");
    const double t = number_of(m["t"], "t");
    values.clear();
    if (m.contains("set")) {
      if (!m["set"].is_object()) throw std::runtime_error("timeline: \"set\" must map variable names to values");
      for (auto& [name, value] : m["set"].items()) values[token_of(name)] = number_of(value, name);
    }
    timeline.add_moment(t, values);
  }
  return timeline;
}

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

Timeline parse_csv(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::vector<UINT32> columns;
  Timeline timeline;
  std::map<UINT32, double> values;
  int line_number = 0;
  while (std::getline(in, line)) {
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

void Timeline::add_moment(double t, const std::map<UINT32, double>& values) {
  auto moment = [&] { return "timeline: moment " + std::to_string(moments_ + 1); };
  if (!std::isfinite(t) || t < 0 || t > kLongestTimeline)
    throw std::runtime_error(moment() + " has no time from 0 to a day");
  if (moments_ > 0 && t < duration_) throw std::runtime_error(moment() + " is earlier than the one before");
  if (moments_ >= kMostMoments) throw std::runtime_error("timeline: too many moments");
  if (values_ + values.size() > kMostTimelineValues)
    throw std::runtime_error("timeline: more than " + std::to_string(kMostTimelineValues) + " values");
  for (const auto& [token, value] : values) {
    auto series = series_.find(token);
    if (series == series_.end()) {
      if (series_.size() >= kMostTimelineVariables)
        throw std::runtime_error("timeline: more than " + std::to_string(kMostTimelineVariables) + " variables");
      series = series_.emplace(token, std::vector<std::pair<double, double>>()).first;
    }
    series->second.emplace_back(t, value);
  }
  values_ += values.size();
  duration_ = t;
  ++moments_;
}

void Timeline::finish() {
  for (auto& [token, series] : series_) series.shrink_to_fit();
}

std::map<UINT32, double> Timeline::values_at(double t) const {
  std::map<UINT32, double> values;
  for (const auto& [token, series] : series_) {
    // The first moment after t; the one before it is at or before t.
    auto after = std::upper_bound(series.begin(), series.end(), t, [](double v, const auto& p) { return v < p.first; });
    if (after == series.begin()) values[token] = after->second;
    else if (after == series.end() || token_holds(token)) values[token] = std::prev(after)->second;
    else {
      const auto& [t0, v0] = *std::prev(after);
      const auto& [t1, v1] = *after;
      values[token] = v0 + (v1 - v0) * (t - t0) / (t1 - t0);
    }
  }
  return values;
}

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
  try {
    return parse_timeline(text);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

std::vector<Step> timeline_steps(const Timeline& timeline, double rate_hz) {
  std::vector<Step> steps;
  const double period = 1.0 / rate_hz;
  const auto updates = static_cast<long>(std::floor(timeline.duration() / period + 1e-9)) + 1;
  for (long k = 0; k < updates; ++k) {
    for (const auto& [token, value] : timeline.values_at(static_cast<double>(k) * period))
      steps.push_back(SetStep{token, value});
    steps.push_back(UpdateStep{1});
  }
  return steps;
}

} // namespace kestrin
