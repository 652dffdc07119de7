#include "trace.h"

#include "../sim/token_names.h"
#include "json_number.h"

namespace kestrin {

namespace {

Json element_json(std::size_t index, const ElementState& st, const std::set<int>& bitmaps) {
  Json e = {{"n", index + 1}, {"kind", element_kind_name(st.element->element_type)}};
  if (st.axes == 1) e["value"] = json_number(st.values[0]);
  if (st.axes > 1) {
    Json values = Json::array();
    for (int a = 0; a < st.axes; ++a) values.push_back(json_number(st.values[a]));
    e["values"] = values;
  }
  if (st.element->element_type == ELEMENT_TYPE_ICON) {
    auto picture = icon_picture(*reinterpret_cast<const ELEMENT_ICON*>(st.element), st.values[0]);
    e["picture"] = picture && bitmaps.count(*picture) ? Json(*picture) : Json(nullptr);
  }
  if (st.hidden) e["hidden"] = true;
  if (st.element->element_type == ELEMENT_TYPE_STRING) e["text"] = st.text;
  return e;
}

Json named_json(const Panel& panel) {
  Json named = Json::object();
  for (const auto& [name, v] : panel.sim_const().named()) {
    auto value = panel.sim_const().named_value(name);
    named[name] = value ? Json(*value) : Json(nullptr);
  }
  return named;
}

} // namespace

Json trace_line(const Panel& panel, const UpdateRecord& record) {
  Json line = {{"update", record.update}, {"tick", json_number(record.tick)}};
  if (!record.clicks.empty()) {
    Json clicks = Json::array();
    for (const ClickOutcome& c : record.clicks) {
      Json click = {{"x", json_number(c.x)}, {"y", json_number(c.y)}};
      if (!c.gauge.empty()) {
        click["gauge"] = c.gauge;
        click["at"] = {json_number(c.gauge_x), json_number(c.gauge_y)};
        click["rect"] = c.rect;
        if (c.rect >= 0) {
          click["cursor"] = cursor_name(c.cursor);
          click["result"] = c.result;
        }
      }
      clicks.push_back(click);
    }
    line["clicks"] = clicks;
  }
  if (!record.applied.empty()) {
    Json applied = Json::array();
    for (const AppliedEvent& a : record.applied) {
      Json changes = Json::object();
      for (auto& [token, value] : a.changes) changes[token_label(token)] = json_number(value);
      applied.push_back({{"event", a.event}, {"changes", changes}});
    }
    line["applied"] = applied;
  }
  if (!record.calls.empty()) line["calls"] = record.calls;
  Json gauges = Json::array();
  for (const auto& g : panel.gauges()) {
    Json elements = Json::array();
    for (std::size_t i = 0; i < g->states.size(); ++i)
      if (g->states[i].element) elements.push_back(element_json(i, g->states[i], g->bitmaps));
    gauges.push_back({{"gauge", g->id}, {"module", g->module->name()}, {"lookups", g->lookups}, {"elements", elements}});
  }
  line["gauges"] = gauges;
  line["named"] = named_json(panel);
  if (!record.problems.empty()) line["problems"] = record.problems;
  return line;
}

Json kill_line(const Panel& panel, const UpdateRecord& record) {
  Json line = {{"kill", true}};
  line["calls"] = record.calls.empty() ? Json::array() : Json(record.calls);
  line["named"] = named_json(panel);
  if (!record.problems.empty()) line["problems"] = record.problems;
  return line;
}

std::string trace_text(const Panel& panel, const UpdateRecord& record) { return trace_line(panel, record).dump(); }

std::string kill_text(const Panel& panel, const UpdateRecord& record) { return kill_line(panel, record).dump(); }

} // namespace kestrin
