#include "token_names.h"

#include <charconv>

namespace kestrin {

const std::vector<TokenName>& token_names() {
  // clang-format off
  static const std::vector<TokenName> names = {
    {1,   "tick_counter",              "the host's tick counter; one per panel update"},
    {11,  "strobe_lights",             "strobe lights on (1) or off (0)"},
    {13,  "pitot_heat",                "pitot heat on (1) or off (0)"},
    {35,  "nav_distance",              "distance, nautical miles"},
    {40,  "lateral_deviation",         "course deviation, -127 to 127"},
    {41,  "vertical_deviation",        "glide-slope deviation, -127 to 127"},
    {44,  "glide_slope_valid",         "glide-slope valid flag"},
    {59,  "relative_bearing",          "bearing pointer angle, degrees relative to the heading"},
    {61,  "airspeed",                  "indicated airspeed, knots"},
    {65,  "vertical_speed",            "vertical speed, feet per minute"},
    {67,  "stall_warning",             "stall warning state"},
    {69,  "slip",                      "slip-ball position, -127 to 127"},
    {74,  "altitude",                  "altitude, feet"},
    {75,  "baro_millibars",            "barometric setting, millibars"},
    {76,  "baro_inches",               "barometric setting, inches of mercury"},
    {78,  "pitch",                     "pitch, degrees"},
    {80,  "bank",                      "bank, degrees"},
    {81,  "heading",                   "heading, degrees"},
    {83,  "compass_heading",           "magnetic compass heading, degrees"},
    {103, "autopilot_engaged",         "autopilot engaged flag"},
    {105, "nav_mode",                  "NAV mode flag"},
    {106, "heading_mode",              "heading mode flag"},
    {107, "selected_heading",          "selected heading, degrees"},
    {108, "altitude_hold",             "altitude-hold flag"},
    {109, "selected_altitude",         "selected altitude, feet"},
    {115, "speed_hold",                "speed-hold flag"},
    {116, "selected_airspeed",         "selected airspeed, knots"},
    {117, "mach_hold",                 "Mach-hold flag"},
    {118, "selected_mach",             "selected Mach number"},
    {120, "altitude_hold_value",       "the value under the selected altitude"},
    {123, "autothrottle",              "autothrottle flag"},
    {368, "beacon_lights",             "beacon lights on (1) or off (0)"},
    {369, "taxi_lights",               "taxi lights on (1) or off (0)"},
    {619, "nav_lights",                "navigation lights on (1) or off (0)"},
    {620, "logo_lights",               "logo lights on (1) or off (0)"},
    {621, "wing_lights",               "wing lights on (1) or off (0)"},
    {625, "engine_1_start_progress",   "engine 1 start progress"},
    {644, "engine_2_start_progress",   "engine 2 start progress"},
    {854, "selected_course",           "selected course, degrees"},
    {883, "anti_ice_1",                "anti-ice 1 on (1) or off (0)"},
    {884, "anti_ice_2",                "anti-ice 2 on (1) or off (0)"},
  };
  // clang-format on
  return names;
}

std::optional<UINT32> parse_token(std::string_view text) {
  for (const TokenName& n : token_names())
    if (n.name == text) return n.token;
  UINT32 token = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), token);
  if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return token;
  return std::nullopt;
}

std::string token_label(UINT32 token) {
  for (const TokenName& n : token_names())
    if (n.token == token) return std::string(n.name);
  return std::to_string(token);
}

} // namespace kestrin
