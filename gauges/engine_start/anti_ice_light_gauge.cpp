// The anti-ice annunciator: the same 26 x 27 push-button face as the engine
// start buttons, whose lower field lights green while either anti-ice system
// is on. It reads the two state tokens the anti-ice switches show; it has no
// mouse action, sends no key event and keeps no state beyond the frame's.
#include "../../frame/module_frame.h"

namespace {

constinit MODULE_VAR gauge_vars[] = {
    module_var(883), // anti-ice 1
    module_var(884), // anti-ice 2
};
constexpr MODULE_VAR& anti_ice_1 = gauge_vars[0];
constexpr MODULE_VAR& anti_ice_2 = gauge_vars[1];

// Exact comparisons. With on/off values of 0 and 1 the lamp is lit exactly
// when a system is on; anti-ice 2 at any other value, with anti-ice 1 off,
// shows the lamp's own variable, which has no token and stays 0.
FLOAT64 KESTRIN_CALL anti_ice_lamp(ELEMENT_ICON* lamp) {
  if (anti_ice_1.var_value != 0.0) return 1.0;
  if (anti_ice_2.var_value == 1.0) return 1.0;
  if (anti_ice_2.var_value != 0.0) return lamp->source_var.var_value;
  return 0.0;
}

constinit FAILURE_RECORD background_failures[] = {{0, 0, 0}};
constinit FAILURE_RECORD lamp_failures[] = {{0, 0, 0}};

constinit ELEMENT_ICON lamp = {
    .header = element_header(ELEMENT_TYPE_ICON, 256, {0, 0}, {0, 0}, nullptr, lamp_failures),
    .source_var = module_var(0),
    .switch_type = 3,
    .icon_count = 2,
    .update_callback = anti_ice_lamp,
};

constinit ELEMENT_HEADER* background_children[] = {&lamp.header, nullptr};

constinit ELEMENT_STATIC_IMAGE background = {
    .header = element_header(ELEMENT_TYPE_STATIC_IMAGE, 256, {0, 0}, {0, 0}, background_children, background_failures),
};

constinit ELEMENT_HEADER* elements_list[] = {&background.header};

constinit MOUSERECT mouse_rects[] = {
    mouse_parent(),
    mouse_end_parent(),
    mouse_end_list(),
};

} // namespace

constinit GAUGEHDR gauge_header = gauge_header_of("KESTRIN", elements_list, mouse_rects);

constinit GaugeFrame gauge_frame = {
    .gauge_vars = gauge_vars,
    .gauge_var_count = sizeof gauge_vars / sizeof gauge_vars[0],
    .hooks = {},
};
