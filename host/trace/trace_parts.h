// The parts of a trace a test may keep instead of the whole: what the
// gauges sent, played and showed, without every lookup of every update.
//
//   key_events  the key events sent (the trace's trigger_key_event calls) and
//   applied sounds      the sounds played named       the named variables, when
//   they change texts       every string element's text, when it changes clicks
//   where each click landed and what it found
//
// One line per update (and the kill) that holds any of them, with the
// update's number and the problems found, e.g.
//
//   {"update":3,"key_events":[{"gauge":"Window00/gauge00","call":"trigger_key_event","event":66239,...}],
//    "applied":[{"event":66239,"name":"toggle_beacon_lights","changes":{"beacon_lights":1}}]}
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

enum class TracePart { key_events, sounds, named, texts, clicks };

// Every part in the order above.
const std::vector<TracePart>& all_trace_parts();
std::string_view trace_part_name(TracePart part);
std::optional<TracePart> trace_part_named(std::string_view name);

// The chosen parts of a trace as the trace verb writes it. Throws
// std::runtime_error for a line that is not JSON.
std::string select_trace_parts(std::string_view trace, const std::vector<TracePart>& parts);

} // namespace kestrin
