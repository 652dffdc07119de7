// The eleven two-position switches of the panel, one row each.
//
// Nine are toggles: a click sends the host's toggle event for their system and
// the lever shows the system's state token. The two cabin sign switches own
// their sign state instead and publish it to the panel as a named variable.
#pragma once

#include <string_view>

#include "../../frame/gauge_records.h"

struct SwitchInstance {
  std::string_view deliverable;
  UINT32 state_token;    // toggles: the host variable the lever shows
  UINT32 key_event;      // toggles: sent with the value 0 on every click
  const char* sign_name; // cabin signs: the named variable they register
  PIXBOX click_box;      // x, y, width, height
};

// clang-format off
constexpr SwitchInstance switch_instances[] = {
  // deliverable             token  key event  named variable  click box
  {"wing_light_switch",      621,   66378,     nullptr,        {1, 1, 16, 38}},
  {"anti_ice_1_switch",      883,   66484,     nullptr,        {0, 1, 17, 40}},
  {"anti_ice_2_switch",      884,   66485,     nullptr,        {0, 2, 16, 39}},
  {"pitot_heat_switch",       13,   65858,     nullptr,        {1, 2, 16, 39}},
  {"strobe_light_switch",     11,   65560,     nullptr,        {0, 1, 18, 40}},
  {"taxi_light_switch",      369,   66240,     nullptr,        {0, 1, 16, 39}},
  {"nav_light_switch",       619,   66379,     nullptr,        {0, 1, 18, 40}},
  {"logo_light_switch",      620,   66376,     nullptr,        {1, 2, 15, 39}},
  {"beacon_light_switch",    368,   66239,     nullptr,        {0, 1, 16, 38}},
  {"seat_belts_switch",        0,       0,     "seatbelts",    {0, 2, 16, 37}},
  {"no_smoking_switch",        0,       0,     "nosmoking",    {0, 0, 16, 41}},
};
// clang-format on

constexpr unsigned switch_not_found = sizeof switch_instances / sizeof switch_instances[0];

constexpr unsigned find_switch(std::string_view deliverable) {
  for (unsigned i = 0; i < switch_not_found; ++i)
    if (switch_instances[i].deliverable == deliverable) return i;
  return switch_not_found;
}
