#include "trace_comparison.h"

#include <nlohmann/json.hpp>

namespace kestrin {

namespace {

using Json = nlohmann::ordered_json;

// A value as the difference shows it: short enough to read on one line.
std::string shown(const Json& v) {
  std::string text = v.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.size() > 120) text = text.substr(0, 117) + "...";
  return text;
}

// A list's item by what names it: a gauge by its id (kept aside), an element by its number.
std::string item_name(const Json& item, std::size_t index) {
  if (item.is_object() && item.contains("n")) return "[n=" + shown(item["n"]) + "]";
  return "[" + std::to_string(index) + "]";
}

bool is_gauge(const Json& item) { return item.is_object() && item.contains("gauge") && item["gauge"].is_string(); }

// The first place two values differ, depth first in the order the expected one lists its keys.
bool first_difference(const Json& e, const Json& a, std::string path, TraceDifference& d) {
  if (e == a) return false;
  if (e.is_object() && a.is_object()) {
    if (is_gauge(e) && (!a.contains("gauge") || a["gauge"] == e["gauge"])) d.gauge = e["gauge"].get<std::string>();
    for (auto& [key, value] : e.items()) {
      const std::string at = path.empty() ? key : path + "." + key;
      if (!a.contains(key)) {
        d.field = at, d.expected = shown(value), d.actual = "(missing)";
        return true;
      }
      if (first_difference(value, a[key], at, d)) return true;
    }
    for (auto& [key, value] : a.items())
      if (!e.contains(key)) {
        d.field = path.empty() ? key : path + "." + key;
        d.expected = "(missing)", d.actual = shown(value);
        return true;
      }
  }
  if (e.is_array() && a.is_array()) {
    for (std::size_t i = 0; i < e.size() && i < a.size(); ++i) {
      // A gauge's list entry is named by the gauge; the path goes on inside it.
      const std::string at = is_gauge(e[i]) && path == "gauges" ? "" : path + item_name(e[i], i);
      if (first_difference(e[i], a[i], at, d)) return true;
    }
    d.field = path + "[" + std::to_string(std::min(e.size(), a.size())) + "]";
    d.expected = e.size() > a.size() ? shown(e[a.size()]) : "(missing)";
    d.actual = a.size() > e.size() ? shown(a[e.size()]) : "(missing)";
    return true;
  }
  d.field = path, d.expected = shown(e), d.actual = shown(a);
  return true;
}

std::string update_of(const Json& line) {
  if (!line.is_object()) return "";
  if (line.contains("kill")) return "the kill";
  if (line.contains("update")) return "update " + shown(line["update"]);
  return "";
}

} // namespace

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<TraceDifference> compare_traces(std::string_view expected, std::string_view actual) {
  if (expected == actual) return std::nullopt;
  const auto e = text_lines(expected), a = text_lines(actual);
  for (std::size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
    const bool has_e = i < e.size(), has_a = i < a.size();
    if (has_e && has_a && e[i] == a[i]) continue;
    TraceDifference d;
    d.line = i + 1;
    const Json ej = has_e ? Json::parse(e[i], nullptr, false) : Json(),
               aj = has_a ? Json::parse(a[i], nullptr, false) : Json();
    d.update = update_of(has_e ? ej : aj);
    if (!has_e || !has_a) {
      d.expected = has_e ? shown(ej.is_discarded() ? Json(std::string(e[i])) : ej) : "(no line)";
      d.actual = has_a ? shown(aj.is_discarded() ? Json(std::string(a[i])) : aj) : "(no line)";
      return d;
    }
    if (ej.is_discarded() || aj.is_discarded() || !first_difference(ej, aj, "", d)) {
      // Not JSON, or the same values spelt otherwise: the lines as they stand.
      d.gauge.clear();
      d.field.clear();
      d.expected = shown(Json(std::string(e[i])));
      d.actual = shown(Json(std::string(a[i])));
    }
    return d;
  }
  return std::nullopt; // only a last newline differs
}

std::string describe(const TraceDifference& d) {
  std::string text = "line " + std::to_string(d.line);
  if (!d.update.empty()) text += " (" + d.update + ")";
  if (!d.gauge.empty()) text += ", gauge " + d.gauge;
  if (!d.field.empty()) text += ", " + d.field;
  return text + ": expected " + d.expected + ", actual " + d.actual;
}

} // namespace kestrin
