/*
 * Two fixed tables give tokens and key events readable names, and small lookups translate between
 * names and numbers. parse_token turns typed text into a token number and token_label turns a
 * number back into text; both fall back to plain digits, so a token without a row can still be
 * entered and shown. Token lookups by number go through find_token_name, which relies on the order
 * of the rows, while lookups by name and by key event scan from the top.
 */
#include "token_names.h"

#include <algorithm>
#include <charconv>

namespace kestrin {

// Rows must stay in ascending token order with no token twice, because find_token_name searches by
// halves: a row out of place could be missed, and its token would then be labelled with its number
// and treated as gliding. Names must be unique too, since parse_token takes the first match. The
// table is built on the first call and never changes afterwards, so pointers and views into it
// stay valid until the program ends.
const std::vector<TokenName>& token_names() {
  // The kind decides what token_holds answers. An on/off state must hold: gliding from 0 to 1
  // would pass through values such as 0.5, which are neither off nor on, and a condition that
  // needs exactly 1 would fail on the way.
  constexpr TokenKind glides = TokenKind::glides, holds = TokenKind::holds;
  // clang-format off
  static const std::vector<TokenName> names = {
    {1,   "tick_counter",              glides, "the host's tick counter; one per panel update"},
    {2,   "pfd_unread_2",              glides, "refreshed by the primary flight display, read by nothing"},
    {11,  "strobe_lights",             holds,  "strobe lights on (1) or off (0)"},
    {13,  "pitot_heat",                holds,  "pitot heat on (1) or off (0)"},
    {35,  "nav_distance",              glides, "distance, nautical miles"},
    {40,  "lateral_deviation",         glides, "course deviation, -127 to 127"},
    {41,  "vertical_deviation",        glides, "glide-slope deviation, -127 to 127"},
    {44,  "glide_slope_valid",         holds,  "glide-slope valid flag"},
    {59,  "relative_bearing",          glides, "bearing pointer angle, degrees relative to the heading"},
    {60,  "delayed_event_flag",        holds,  "first arming condition of the delayed event gauge: holds at exactly 1"},
    {61,  "airspeed",                  glides, "indicated airspeed, knots"},
    {65,  "vertical_speed",            glides, "vertical speed, feet per minute"},
    {67,  "stall_warning",             holds,  "stall warning state"},
    {69,  "slip",                      glides, "slip-ball position, -127 to 127"},
    {74,  "altitude",                  glides, "altitude, feet"},
    {75,  "baro_millibars",            glides, "barometric setting, millibars"},
    {76,  "baro_inches",               glides, "barometric setting, inches of mercury"},
    {78,  "pitch",                     glides, "pitch, degrees"},
    {80,  "bank",                      glides, "bank, degrees"},
    {81,  "heading",                   glides, "heading, degrees"},
    {83,  "compass_heading",           glides, "magnetic compass heading, degrees"},
    {103, "autopilot_engaged",         holds,  "autopilot engaged flag"},
    {104, "pfd_unread_104",            glides, "refreshed by the primary flight display, read by nothing"},
    {105, "nav_mode",                  holds,  "NAV mode flag"},
    {106, "heading_mode",              holds,  "heading mode flag"},
    {107, "selected_heading",          glides, "selected heading, degrees"},
    {108, "altitude_hold",             holds,  "altitude-hold flag"},
    {109, "selected_altitude",         glides, "selected altitude, feet"},
    {112, "pfd_unread_112",            glides, "refreshed by the primary flight display, read by nothing"},
    {115, "speed_hold",                holds,  "speed-hold flag"},
    {116, "selected_airspeed",         glides, "selected airspeed, knots"},
    {117, "mach_hold",                 holds,  "Mach-hold flag"},
    {118, "selected_mach",             glides, "selected Mach number"},
    {120, "altitude_hold_value",       glides, "the value under the selected altitude"},
    {123, "autothrottle",              holds,  "autothrottle flag"},
    {320, "delayed_event_level_a",     glides, "third arming condition of the delayed event gauge: holds above 0"},
    {321, "delayed_event_level_b",     glides, "fourth arming condition of the delayed event gauge: holds above 0"},
    {368, "beacon_lights",             holds,  "beacon lights on (1) or off (0)"},
    {369, "taxi_lights",               holds,  "taxi lights on (1) or off (0)"},
    {556, "pfd_unread_556",            glides, "refreshed by the primary flight display, read by nothing"},
    {619, "nav_lights",                holds,  "navigation lights on (1) or off (0)"},
    {620, "logo_lights",               holds,  "logo lights on (1) or off (0)"},
    {621, "wing_lights",               holds,  "wing lights on (1) or off (0)"},
    {625, "engine_1_start_progress",   glides, "engine 1 start progress"},
    {644, "engine_2_start_progress",   glides, "engine 2 start progress"},
    {829, "pfd_unread_829",            glides, "refreshed by the primary flight display, read by nothing"},
    {854, "selected_course",           glides, "selected course, degrees"},
    {883, "anti_ice_1",                holds,  "anti-ice 1 on (1) or off (0)"},
    {884, "anti_ice_2",                holds,  "anti-ice 2 on (1) or off (0)"},
  };
  // clang-format on
  return names;
}

const TokenName* find_token_name(UINT32 token) {
  // The table is in token order; the trace asks once per read.
  const auto& names = token_names();
  // lower_bound gives the first row whose token is not below the one asked for, which need not be
  // a match: 75 lands on its own row, 77 lands on 78, and 900 runs off the end. Hence both tests
  // on the next line, the end test first.
  const auto it = std::lower_bound(names.begin(), names.end(), token, [](const TokenName& n, UINT32 t) { return n.token < t; });
  return it != names.end() && it->token == token ? &*it : nullptr;
}

// Names are tried before digits and must match whole and in the same case. "airspeed" and "61"
// both give 61, and a number such as "500" is accepted although no row has it.
std::optional<UINT32> parse_token(std::string_view text) {
  for (const TokenName& n : token_names())
    if (n.name == text) return n.token;
  UINT32 token = 0;
  // For an unsigned type from_chars takes digits only, so a sign or a leading space is an error,
  // as is a number too large for the type.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), token);
  // The end check refuses trailing text: "75x" parses as 75 but stops before the x, so the result
  // is nullopt.
  if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return token;
  return std::nullopt;
}

// What this returns can be fed back to parse_token and gives the same token: 625 becomes
// "engine_1_start_progress", and 500, which has no row, becomes "500".
std::string token_label(UINT32 token) {
  if (const TokenName* n = find_token_name(token)) return std::string(n->name);
  return std::to_string(token);
}

// The null test has to come first, as a token without a row has no kind to read. Token 11 gives
// true, 61 gives false.
bool token_holds(UINT32 token) {
  const TokenName* n = find_token_name(token);
  return n != nullptr && n->kind == TokenKind::holds;
}

// The numbers here must agree with those in key_effects, which decides what an event does; this
// table only names it. Event 65595 has a name but no effect there, so applying it changes no
// token.
const std::vector<KeyEventName>& key_event_names() {
  // clang-format off
  static const std::vector<KeyEventName> names = {
    {65560, "toggle_strobe_lights",  "strobe light switch: strobe lights on or off"},
    {65595, "delayed_event",         "the delayed event gauge's event, 360 ticks after its conditions last held"},
    {65858, "toggle_pitot_heat",     "pitot heat switch: pitot heat on or off"},
    {65883, "baro_setting_up",       "barometric knob of the combination display: one step up"},
    {65884, "baro_setting_down",     "barometric knob of the combination display: one step down"},
    {65927, "engine_1_start_end",    "engine 1 start button: the start is over"},
    {65933, "engine_2_start_end",    "engine 2 start button: the start is over"},
    {66239, "toggle_beacon_lights",  "beacon light switch: beacon lights on or off"},
    {66240, "toggle_taxi_lights",    "taxi light switch: taxi lights on or off"},
    {66300, "engine_1_starter",      "engine 1 start button, while armed: crank engine 1"},
    {66301, "engine_2_starter",      "engine 2 start button, while armed: crank engine 2"},
    {66376, "toggle_logo_lights",    "logo light switch: logo lights on or off"},
    {66378, "toggle_wing_lights",    "wing light switch: wing lights on or off"},
    {66379, "toggle_nav_lights",     "navigation light switch: navigation lights on or off"},
    {66484, "toggle_anti_ice_1",     "anti-ice 1 switch: anti-ice 1 on or off"},
    {66485, "toggle_anti_ice_2",     "anti-ice 2 switch: anti-ice 2 on or off"},
  };
  // clang-format on
  return names;
}

// A plain scan, so the order of the event rows does not matter. The view points at a string
// literal and outlives the call; callers tell an unknown event by the empty view.
std::string_view key_event_name(UINT32 event) {
  for (const KeyEventName& n : key_event_names())
    if (n.event == event) return n.name;
  return {};
}

} // namespace kestrin
