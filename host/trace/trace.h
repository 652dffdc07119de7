// The trace: one JSON line per panel update with what every gauge showed and
// did. The native workbench and the Windows workbench under Wine write the
// same bytes for the same scenario; that is how the shipped modules are
// known to behave as the tested code.
//
//   {"update":1,"tick":1,
//    "clicks":[{"x":..,"y":..,"gauge":"Window00/gauge10","at":[gx,gy],"rect":1,"cursor":"hand","result":0}],
//    "applied":[{"event":66239,"changes":{"beacon_lights":1}}],
//    "calls":[{"gauge":"Window00/gauge10","call":"trigger_key_event","event":66239,"value":0}, ...],
//    "gauges":[{"gauge":"Window00/gauge10","module":"beacon_light_switch","lookups":0,
//               "elements":[{"n":1,"kind":"static_image"},{"n":2,"kind":"icon","value":1,"picture":4353}]}],
//    "named":{"seatbelts":0},
//    "problems":[...]}
//
// The last line is the kill: every gauge's pre-kill service and kill routine,
// with the calls they made (the cabin signs unregister their names there):
//
//   {"kill":true,"calls":[{"gauge":"Window00/gauge15","call":"unregister_var_by_name","name":"seatbelts","unregistered":true}],
//    "named":{"apu":0}}
#pragma once

#include <string>

#include "../panel/panel.h"

namespace kestrin {

Json trace_line(const Panel& panel, const UpdateRecord& record);

// The line as written: compact, one line, no trailing newline.
std::string trace_text(const Panel& panel, const UpdateRecord& record);

// The closing line, after Panel::kill.
Json kill_line(const Panel& panel, const UpdateRecord& record);
std::string kill_text(const Panel& panel, const UpdateRecord& record);

} // namespace kestrin
