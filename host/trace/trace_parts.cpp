/*
 * Reads a trace line by line and writes a shorter one holding just the chosen parts.
 * select_trace_parts parses each line, copies the wanted parts into a new object and drops the
 * line when nothing was kept. Named variables and string texts are compared with those last
 * written, so the lines must be read in order from the start. One table of names serves the
 * lookups in both directions and the list of all parts.
 */
#include "trace_parts.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace kestrin {

namespace {

using Json = nlohmann::ordered_json;

struct PartName {
  TracePart part;
  std::string_view name;
};
// The order here is the order all_trace_parts returns. A part without a row would be missing from
// that list and have an empty name.
constexpr PartName kPartNames[] = {
    {TracePart::key_events, "key_events"}, {TracePart::sounds, "sounds"}, {TracePart::named, "named"},
    {TracePart::texts, "texts"},           {TracePart::clicks, "clicks"},
};

// The calls of a line that are of one kind, as the trace writes them.
Json calls_named(const Json& line, std::string_view call) {
  // Starts as an array so that a line without calls gives an empty list, which the callers leave
  // out.
  Json out = Json::array();
  if (line.contains("calls"))
    for (const Json& c : line["calls"])
      if (c.contains("call") && c["call"] == call) out.push_back(c);
  return out;
}

// Every string element's text by gauge and element number.
std::map<std::string, std::map<std::string, Json>> texts_of(const Json& line) {
  std::map<std::string, std::map<std::string, Json>> texts;
  if (!line.contains("gauges")) return texts;
  for (const Json& g : line["gauges"]) {
    if (!g.contains("elements") || !g.contains("gauge") || !g["gauge"].is_string()) continue;
    // The number becomes a string to serve as an object key, so the map sorts it as text: element
    // "10" comes before "2".
    for (const Json& e : g["elements"])
      if (e.contains("text") && e.contains("n")) texts[g["gauge"].get<std::string>()][e["n"].dump()] = e["text"];
  }
  return texts;
}

} // namespace

const std::vector<TracePart>& all_trace_parts() {
  static const std::vector<TracePart> parts = [] {
    std::vector<TracePart> p;
    for (const PartName& n : kPartNames) p.push_back(n.part);
    return p;
  }();
  return parts;
}

std::string_view trace_part_name(TracePart part) {
  for (const PartName& n : kPartNames)
    if (n.part == part) return n.name;
  return "";
}

std::optional<TracePart> trace_part_named(std::string_view name) {
  for (const PartName& n : kPartNames)
    if (n.name == name) return n.part;
  return std::nullopt;
}

std::string select_trace_parts(std::string_view trace, const std::vector<TracePart>& parts) {
  // Just membership counts: the order of the parts and duplicates among them do not change the
  // output.
  auto wanted = [&parts](TracePart p) { return std::find(parts.begin(), parts.end(), p) != parts.end(); };
  std::string out;
  // Starts as null, so the first line's variables count as changed even when the object is empty.
  Json named_before;                                               // the named variables last written
  std::map<std::string, std::map<std::string, Json>> texts_before; // the texts as last written
  std::size_t number = 0;
  while (!trace.empty()) {
    const auto end = trace.find('\n');
    const std::string_view text = trace.substr(0, end);
    trace = end == std::string_view::npos ? std::string_view{} : trace.substr(end + 1);
    // Counted before blank lines are skipped, so the number in the error is the line's place in
    // the text.
    ++number;
    if (text.empty()) continue;
    Json line;
    try {
      line = Json::parse(text);
    } catch (const Json::exception&) {
      throw std::runtime_error("trace line " + std::to_string(number) + " is not JSON");
    }
    // Begins with one key, "kill" or "update". The size test at the end relies on this.
    Json kept = Json::object();
    if (line.contains("kill"))
      kept["kill"] = true;
    else
      kept["update"] = line.value("update", Json());
    if (wanted(TracePart::key_events)) {
      if (Json sent = calls_named(line, "trigger_key_event"); !sent.empty()) kept["key_events"] = std::move(sent);
      if (line.contains("applied") && !line["applied"].empty()) kept["applied"] = line["applied"];
    }
    if (wanted(TracePart::sounds))
      if (Json played = calls_named(line, "PlaySoundA"); !played.empty()) kept["sounds"] = std::move(played);
    if (wanted(TracePart::named) && line.contains("named") && line["named"] != named_before) {
      kept["named"] = line["named"];
      named_before = line["named"];
    }
    if (wanted(TracePart::texts)) {
      Json changed = Json::object();
      for (const auto& [gauge, texts] : texts_of(line))
        for (const auto& [n, t] : texts) {
          // A string not met before starts as null here, so its first text is written, even an
          // empty one. One absent from a line keeps its remembered text.
          Json& before = texts_before[gauge][n];
          if (before == t) continue;
          before = t;
          changed[gauge][n] = t;
        }
      if (!changed.empty()) kept["texts"] = std::move(changed);
    }
    if (wanted(TracePart::clicks) && line.contains("clicks") && !line["clicks"].empty()) kept["clicks"] = line["clicks"];
    // Problems are kept whatever parts were asked for, so they alone can bring a line into the
    // output.
    if (line.contains("problems") && !line["problems"].empty()) kept["problems"] = line["problems"];
    if (kept.size() > 1) out += kept.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  }
  return out;
}

} // namespace kestrin
