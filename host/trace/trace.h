// The trace: one JSON line per panel update with what every gauge read, did
// and showed, and the steps of the run that led to it, so that a trace can be
// read alone. The native workbench and the Windows workbench under Wine write
// the same bytes for the same scenario; that is how the shipped modules are
// known to behave as the tested code.
//
//   {"update":1,"tick":1,
//    "steps":[{"step":"set","token":61,"name":"airspeed","value":123.5},{"step":"update","count":1,"index":1}],
//    "clicks":[{"x":..,"y":..,"gauge":"Window00/gauge10","at":[gx,gy],"rect":1,"cursor":"hand","result":0}],
//    "applied":[{"event":66239,"name":"toggle_beacon_lights","changes":{"beacon_lights":1}}],
//    "calls":[{"gauge":"Window00/gauge00","call":"lookup_var","token":61,"name":"airspeed","value":123.5},
//             {"gauge":"Window00/gauge10","call":"trigger_key_event","event":66239,"name":"toggle_beacon_lights","value":0},
//             ...],
//    "gauges":[{"gauge":"Window00/gauge10","module":"beacon_light_switch","lookups":0,
//               "elements":[{"n":1,"kind":"static_image","values":[],"hidden":false},
//                           {"n":2,"kind":"icon","values":[1],"hidden":false,"picture":4353}]}],
//    "named":{"seatbelts":0},
//    "problems":[]}
//
// Every key is always there: empty lists are [], a missing name or gauge is
// null. With the elements option each element also says what it drew
// ("drawn", null when it drew nothing: hidden, or a bitmap it names missing
// or unreadable): a needle's angle, a moving image's offsets, a
// slider's shift, a sprite's angle and shift, an icon's or image's picture, a
// string's box.
//
// The last line is the kill: every gauge's pre-kill service and kill routine,
// with the calls they made (the cabin signs unregister their names there):
//
//   {"kill":true,"calls":[{"gauge":"Window00/gauge15","call":"unregister_var_by_name","name":"seatbelts","unregistered":true}],
//    "named":{"apu":0},"problems":[]}
#pragma once

#include <map>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "json_writer.h"
#include "panel/panel.h"
#include "script/step.h"

namespace kestrin {

struct TraceOptions {
  bool elements = false; // what each element drew, beside its values
};

class TraceWriter {
public:
  explicit TraceWriter(std::ostream& out, TraceOptions options = {}) : out_(out), options_(options) {}
  ~TraceWriter() { flush(); }
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  // Lines are handed to the stream some at a time; this hands over the rest.
  void flush();

  // The line of the update just made. before: the steps run since the last
  // line; update: the update step this update belongs to, index counting from 1.
  void write(const Panel& panel, const UpdateRecord& record, std::span<const Step> before, const UpdateStep& update,
             int index);

  // The closing line, after Panel::kill.
  void write_kill(const Panel& panel, const UpdateRecord& record);

  // The same line as text, without its newline.
  std::string line(const Panel& panel, const UpdateRecord& record, std::span<const Step> before = {},
                   const UpdateStep& update = UpdateStep{1}, int index = 1);

private:
  void build(const Panel& panel, const UpdateRecord& record, std::span<const Step> before, const UpdateStep& update,
             int index);
  struct Drawn;
  void write_drawn(JsonWriter& w, const GaugeInstance& g, const ElementState& st);
  void write_lookup(JsonWriter& w, std::size_t index, std::string_view gauge, const LookupCall& call);

  std::ostream& out_;
  TraceOptions options_;
  TextBuffer pending_; // lines not yet handed to the stream
  // Each element's opening, up to its values: {"n":5,"kind":"moving_image","values":[
  std::vector<std::pair<const ELEMENT_HEADER*, std::string>> openings_;
  // A lookup's opening, up to its value, by its place in the update's calls:
  // {"gauge":"Window00/gauge00","call":"lookup_var","token":61,"name":"airspeed","value":
  // An update makes the calls of the last one, in the same order, most often.
  struct LookupOpening {
    std::string gauge;
    UINT32 token = 0;
    std::string text;
  };
  std::vector<LookupOpening> lookup_openings_;
  // Each gauge's opening, up to its lookups: {"gauge":"Window00/gauge00","module":"pfd","lookups":
  struct GaugeOpening {
    std::string gauge, module, text;
  };
  std::vector<GaugeOpening> gauge_openings_;
};

// One panel-service call as the trace writes it.
std::string call_text(const ServiceCall& call);

} // namespace kestrin
