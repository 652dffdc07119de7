/*
 * Turns one panel update, or the closing kill, into a line of JSON and gathers the lines in
 * pending_ before handing them to the stream. TraceWriter::build lays out an update's line; the
 * helpers above it write steps, clicks and calls, choosing the fields by visiting variants. Text
 * that repeats from update to update, such as the start of a gauge, an element or a lookup, is
 * kept in the writer and spliced in, so that mostly the numbers after it are formatted anew. Keys
 * come out in the order they are written here, so moving a statement changes the bytes of the
 * trace.
 */
#include "trace.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "json_writer.h"
#include "loader/element_drawing.h"
#include "render/element_geometry.h"
#include "sim/token_names.h"

namespace kestrin {

namespace {

// A name from our tables, or null where there is none.
template <std::size_t N> void name_or_null(JsonWriter& w, const char (&key)[N], std::string_view name) {
  // The key goes out before the test, so both branches must supply a value.
  w.key(key);
  if (name.empty())
    w.null();
  else
    w.plain_string(name);
}

// Text from outside (a panel's gauge ids, a command line), or null where there is none.
template <std::size_t N> void text_or_null(JsonWriter& w, const char (&key)[N], std::string_view text) {
  w.key(key);
  if (text.empty())
    w.null();
  else
    w.string(text);
}

// A token missing from the table keeps its number and gets a null name.
void token_fields(JsonWriter& w, UINT32 token) {
  w.field("token", token);
  const TokenName* n = find_token_name(token);
  name_or_null(w, "name", n ? n->name : std::string_view{});
}

template <std::size_t N> void pair(JsonWriter& w, const char (&key)[N], double a, double b) {
  w.key(key);
  w.begin_array();
  w.number(a);
  w.number(b);
  w.end_array();
}

// Each step as the trace's steps list echoes it.
struct StepFields {
  // The overloads below have no catch-all, so a step type added to the variant does not compile
  // until it has one here.
  JsonWriter& w;
  void operator()(const SetStep& s) const {
    token_fields(w, s.token);
    w.field("value", s.value);
  }
  void operator()(const NamedStep& n) const {
    w.field("name", n.name);
    w.field("value", n.value);
  }
  void operator()(const ClickStep& c) const {
    text_or_null(w, "gauge", c.gauge);
    w.field("x", c.x);
    w.field("y", c.y);
  }
  void operator()(const RenderStep& r) const { w.field("file", r.path.generic_string()); }
  void operator()(const ExpectPictureStep& p) const { w.field("name", p.name); }
  void operator()(const TimelineStep& t) const {
    w.field("file", t.file);
    w.field("rate", t.rate);
  }
  void operator()(const UpdateStep& u) const { w.field("count", u.count); }
};

void write_step(JsonWriter& w, const Step& step) {
  w.begin_object();
  w.key("step");
  w.plain_string(std::visit([](const auto& s) { return s.kind; }, step));
  std::visit(StepFields{w}, step);
  w.end_object();
}

// The gauge and the rectangle are tested apart: an empty gauge makes "at" null, and a negative
// rect makes cursor and result null. With gauge empty and rect -1 the line has four nulls, yet
// every key is present.
void write_click(JsonWriter& w, const ClickOutcome& c) {
  w.begin_object();
  w.field("x", c.x);
  w.field("y", c.y);
  text_or_null(w, "gauge", c.gauge);
  w.key("at");
  if (c.gauge.empty()) {
    w.null();
  } else {
    w.begin_array();
    w.number(c.gauge_x);
    w.number(c.gauge_y);
    w.end_array();
  }
  w.field("rect", c.rect);
  w.key("cursor");
  if (c.rect >= 0)
    w.plain_string(cursor_name(c.cursor));
  else
    w.null();
  w.key("result");
  if (c.rect >= 0)
    w.integer(c.result);
  else
    w.null();
  w.end_object();
}

void write_applied(JsonWriter& w, const AppliedEvent& a) {
  w.begin_object();
  w.field("event", a.event);
  name_or_null(w, "name", key_event_name(a.event));
  w.key("changes");
  w.begin_object();
  for (const auto& [token, value] : a.changes) {
    const TokenName* n = find_token_name(token);
    // A token without a name is keyed by its decimal number, so the change still shows.
    w.key(n ? std::string(n->name) : std::to_string(token));
    w.number(value);
  }
  w.end_object();
  w.end_object();
}

struct CallFields {
  JsonWriter& w;
  void operator()(const ElementListCall& c) const {
    w.field("root", c.own_root ? "own root" : "other");
    // What argument means depends on the stage: a resource handle at install, a phase at generate.
    // At another stage just the root is written.
    if (c.stage == ElementListStage::install) {
      // A module handle is written as a word, so its number does not reach the trace.
      if (c.module_handle)
        w.field("resource_handle", "module");
      else
        w.field("resource_handle", std::to_string(c.argument));
    }
    if (c.stage == ElementListStage::generate) w.field("phase", static_cast<unsigned long long>(c.argument));
  }
  void operator()(const KeyEventCall& c) const {
    w.field("event", c.event);
    name_or_null(w, "name", key_event_name(c.event));
    w.field("value", c.value);
  }
  // Lookups in an update's line go through TraceWriter::write_lookup instead. This overload serves
  // the kill line and call_text, so a change to a lookup's fields must be made in both places.
  void operator()(const LookupCall& c) const {
    token_fields(w, c.token);
    w.field("value", c.value);
  }
  void operator()(const RegisterCall& c) const {
    w.field("name", c.name);
    w.field("type", c.type);
  }
  void operator()(const InitializeCall& c) const {
    w.field("name", c.name);
    w.field("bound", c.bound);
  }
  void operator()(const UnregisterCall& c) const {
    w.field("name", c.name);
    w.field("unregistered", c.unregistered);
  }
  void operator()(const SoundCall& c) const {
    w.field("file", c.file);
    w.field("module", c.module ? 1 : 0);
    w.field("flags", c.flags);
  }
  void operator()(const ApuStandInCall& c) const {
    w.field("found", c.found);
    w.field("wrote", c.wrote);
  }
};

void write_call(JsonWriter& w, const ServiceCall& call) {
  w.begin_object();
  w.field("gauge", call.gauge);
  w.key("call");
  w.plain_string(call.name());
  std::visit(CallFields{w}, call.what);
  w.end_object();
}

// A needle's direction in degrees, clockwise from pointing right. Rounded to
// a thousandth: the two builds' atan2 may differ in the last bit.
double needle_degrees(const ELEMENT_NEEDLE& n, double value) {
  const double degrees = render::needle_direction(n, value) * 180.0 / std::numbers::pi;
  // Adding 0.0 turns minus zero into zero. For example -0.0002 degrees becomes -0.2, rounds to -0,
  // and would otherwise keep its sign after the division.
  return std::round(degrees * 1000.0) / 1000.0 + 0.0;
}

// The picture an icon shows, or null where its value selects none it can draw.
void write_icon_picture(JsonWriter& w, const GaugeInstance& g, const ELEMENT_ICON& icon, double value) {
  if (const auto picture = icon_draws(icon, value, *g.bitmaps).picture)
    w.integer(*picture);
  else
    w.null();
}

// Every line ends with the named variables as they stand and the problems found since the last.
void write_named_and_problems(JsonWriter& w, const Panel& panel, const UpdateRecord& record) {
  w.key("named");
  w.begin_object();
  for (const auto& [name, v] : panel.sim_const().named()) {
    w.key(name);
    // A variable known by name but without storage is listed as null, which keeps it apart from
    // one that holds 0.
    if (v.storage == nullptr) {
      w.null();
    } else {
      std::int32_t value;
      // The storage is read as a signed 32-bit integer, so it must hold at least four bytes.
      // Copying them asks nothing of its alignment.
      std::memcpy(&value, v.storage, sizeof value);
      w.integer(value);
    }
  }
  w.end_object();
  w.key("problems");
  w.begin_array();
  for (const std::string& p : record.problems) w.string(p);
  w.end_array();
}

} // namespace

// Appends one object to pending_ without a newline: write adds that, and line needs the text
// without it.
void TraceWriter::build(const Panel& panel, const UpdateRecord& record, std::span<const Step> before,
                        const UpdateStep& update, int index) {
  JsonWriter w(pending_);
  w.begin_object();
  w.field("update", record.update);
  w.field("tick", record.tick);

  w.key("steps");
  w.begin_array();
  for (const Step& step : before) write_step(w, step);
  // The update's own step closes the list, after the steps that led to it. The second update of a
  // step with count 3 is written with count 3 and index 2.
  w.begin_object();
  w.field("step", "update");
  w.field("count", update.count);
  w.field("index", index);
  w.end_object();
  w.end_array();

  w.key("clicks");
  w.begin_array();
  for (const ClickOutcome& c : record.clicks) write_click(w, c);
  w.end_array();

  w.key("applied");
  w.begin_array();
  for (const AppliedEvent& a : record.applied) write_applied(w, a);
  w.end_array();

  w.key("calls");
  w.begin_array();
  for (std::size_t i = 0; i < record.calls.size(); ++i) {
    const ServiceCall& call = record.calls[i];
    // The index passed on counts all calls, not just lookups: a lookup, a key event and a lookup
    // use slots 0 and 2.
    if (auto* lookup = std::get_if<LookupCall>(&call.what))
      write_lookup(w, i, call.gauge, *lookup);
    else
      write_call(w, call);
  }
  w.end_array();

  w.key("gauges");
  w.begin_array();
  std::size_t opened = 0; // elements so far, over every gauge
  const auto& gauges = panel.gauges();
  // Grown before the loop, so the reference taken to an entry inside it stays valid.
  if (gauge_openings_.size() < gauges.size()) gauge_openings_.resize(gauges.size());
  for (std::size_t k = 0; k < gauges.size(); ++k) {
    const auto& g = gauges[k];
    GaugeOpening& gauge_opening = gauge_openings_[k];
    // The kept text depends on the gauge's id and module name alone, so comparing these two is
    // enough to know it still fits. Empty text marks a slot not filled yet.
    if (gauge_opening.text.empty() || gauge_opening.gauge != g->id || gauge_opening.module != g->module->name()) {
      TextBuffer opening;
      // This writer leaves its object open after the "lookups" key. The count and the closing
      // brace come from w, once the text is spliced in.
      JsonWriter o(opening);
      o.begin_object();
      o.field("gauge", g->id);
      o.field("module", g->module->name());
      o.key("lookups");
      gauge_opening = {g->id, std::string(g->module->name()), std::string(opening.view())};
    }
    w.splice(gauge_opening.text);
    w.integer(g->lookups);
    w.key("elements");
    w.begin_array();
    for (std::size_t i = 0; i < g->states.size(); ++i) {
      const ElementState& st = g->states[i];
      // A state without an element takes no slot in openings_, but its place still counts in "n":
      // with the second of three empty, the others are numbered 1 and 3.
      if (!st.element) continue;
      const ELEMENT_HEADER* e = st.element;
      // The element's number and kind are the same on every line: written once, kept.
      if (opened >= openings_.size()) openings_.resize(opened + 1);
      // The slot is matched by the header's address, and the text is built again when another
      // element has come to this place.
      if (openings_[opened].first != e) {
        TextBuffer opening;
        JsonWriter o(opening);
        o.begin_object();
        o.field("n", i + 1);
        o.key("kind");
        o.plain_string(element_kind_name(e->element_type));
        o.key("values");
        o.begin_array();
        openings_[opened] = {e, std::string(opening.view())};
      }
      // The kept text ends inside the "values" array, which the end_array below closes. The
      // counter moves on here, once per element, and is not reset between gauges.
      w.splice(openings_[opened++].second);
      for (int a = 0; a < st.axes; ++a) w.number(st.values[a]);
      w.end_array();
      w.field("hidden", st.hidden);
      // What the kind's row says an update leaves beside the values: the icon's picture, the string's text.
      if (const ElementKind* kind = element_kind(e->element_type)) {
        // The cast relies on the header being the first member of the icon record, and on the
        // kind's row being right about which elements are icons.
        if (kind->bitmaps == ElementBitmaps::icon_pictures) {
          w.key("picture");
          write_icon_picture(w, *g, *reinterpret_cast<const ELEMENT_ICON*>(e), st.values[0]);
        }
        if (kind->text) {
          w.key("text");
          w.ansi_string(st.text);
        }
      }
      if (options_.elements) {
        w.key("drawn");
        // Null for an element not drawn: hidden, or missing what it names.
        if (!st.drawn)
          w.null();
        else
          write_drawn(w, *g, st);
      }
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_array();

  write_named_and_problems(w, panel, record);
  w.end_object();
}

// Writes the same text as write_call does for a lookup, but formats just the value when the slot
// at this index already holds the same gauge and token. If an extra call shifts the later ones,
// their slots fail the comparison and are rebuilt, which costs time but does not change the
// output.
void TraceWriter::write_lookup(JsonWriter& w, std::size_t index, std::string_view gauge, const LookupCall& call) {
  if (index >= lookup_openings_.size()) lookup_openings_.resize(index + 1);
  LookupOpening& cached = lookup_openings_[index];
  if (cached.text.empty() || cached.token != call.token || cached.gauge != gauge) {
    TextBuffer opening;
    JsonWriter o(opening);
    o.begin_object();
    o.field("gauge", gauge);
    o.key("call");
    o.plain_string("lookup_var");
    token_fields(o, call.token);
    o.key("value");
    cached = {std::string(gauge), call.token, std::string(opening.view())};
  }
  w.splice(cached.text);
  w.number(call.value);
  w.end_object();
}

void TraceWriter::write_kill(const Panel& panel, const UpdateRecord& record) {
  {
    JsonWriter w(pending_);
    w.begin_object();
    w.field("kill", true);
    w.key("calls");
    w.begin_array();
    // Lookups made here take the plain path too, leaving the slots kept for updates as they are.
    for (const ServiceCall& call : record.calls) write_call(w, call);
    w.end_array();
    write_named_and_problems(w, panel, record);
    w.end_object();
  }
  pending_.push('\n');
}

// What each kind drew, as drawing placed it.
struct TraceWriter::Drawn {
  JsonWriter& w;
  const GaugeInstance& g;
  // The element's values, indexed by axis: a needle or icon reads the first, a slider or moving
  // image the first two, a sprite three.
  const double* v;

  void operator()(const ELEMENT_STATIC_IMAGE* e) const {
    w.field("picture", e->header.resource_id);
    pair(w, "at", e->header.position.x, e->header.position.y);
  }
  void operator()(const ELEMENT_ICON* icon) const {
    w.key("picture");
    write_icon_picture(w, g, *icon, v[0]);
    pair(w, "at", icon->header.position.x, icon->header.position.y);
  }
  void operator()(const ELEMENT_NEEDLE* n) const { w.field("angle", needle_degrees(*n, v[0])); }
  void operator()(const ELEMENT_STRING* s) const {
    w.key("box");
    w.begin_array();
    w.integer(s->header.position.x);
    w.integer(s->header.position.y);
    w.integer(s->size_x);
    w.integer(s->size_y);
    w.end_array();
  }
  void operator()(const ELEMENT_SLIDER* s) const {
    int dx, dy;
    render::slider_shift(*s, v[0], v[1], dx, dy);
    pair(w, "shift", dx, dy);
  }
  void operator()(const ELEMENT_MOVING_IMAGE* m) const {
    // Drawn, so both pictures are there to read. As drawn: whole pixels the picture has slid behind its window.
    const ModuleBitmaps::Bitmap* picture = g.bitmaps->find(m->header.resource_id);
    const ModuleBitmaps::Bitmap* window = g.bitmaps->find(mask_id(m->header));
    w.key("offset");
    w.begin_array();
    // The travel is the picture's size less the window's: a picture 300 wide behind a window 100
    // wide gives 200.
    w.integer(render::whole_pixels(render::moving_offset(v[0], m->start_x, m->end_x, picture->width - window->width)));
    w.integer(render::whole_pixels(render::moving_offset(v[1], m->start_y, m->end_y, picture->height - window->height)));
    w.end_array();
  }
  void operator()(const ELEMENT_SPRITE* s) const {
    // Counter-clockwise degrees, and the shift in texture pixels (value times scale), as drawn.
    w.field("angle", render::usable(v[2]) * render::usable(s->scale_angle) + 0.0);
    // Zero times a negative scale is minus zero, so 0.0 is added here as well.
    pair(w, "shift", render::usable(render::usable(v[0]) * render::usable(s->scale_x)) + 0.0,
         render::usable(render::usable(v[1]) * render::usable(s->scale_y)) + 0.0);
  }
  // Adds no fields, so such an element, if drawn, is written as {}.
  void operator()(UnknownElement) const {}
};

// Call it just for a state marked drawn, as build does: the moving image's overload uses its two
// bitmaps without testing for null.
void TraceWriter::write_drawn(JsonWriter& w, const GaugeInstance& g, const ElementState& st) {
  w.begin_object();
  std::visit(Drawn{w, g, st.values}, element_view(st.element));
  w.end_object();
}

void TraceWriter::write(const Panel& panel, const UpdateRecord& record, std::span<const Step> before,
                        const UpdateStep& update, int index) {
  build(panel, record, before, update, index);
  pending_.push('\n');
  // Tested after the newline, so whole lines are handed over. The buffer may pass 262144 bytes by
  // part of one line.
  if (pending_.size() >= 256 * 1024) flush();
}

// The destructor calls this too, so the stream must outlive the writer.
void TraceWriter::flush() {
  out_.write(pending_.view().data(), static_cast<std::streamsize>(pending_.size()));
  out_.flush();
  pending_.clear();
}

// Borrows the end of pending_: the line is built after whatever waits there, copied out, then cut
// off again, so waiting lines are untouched. The copy must come before the truncate. Openings kept
// along the way stay for later lines.
std::string TraceWriter::line(const Panel& panel, const UpdateRecord& record, std::span<const Step> before,
                              const UpdateStep& update, int index) {
  const std::size_t start = pending_.size();
  build(panel, record, before, update, index);
  std::string text(pending_.view().substr(start));
  pending_.truncate(start);
  return text;
}

std::string call_text(const ServiceCall& call) {
  TextBuffer text;
  JsonWriter w(text);
  write_call(w, call);
  return std::string(text.view());
}

} // namespace kestrin
