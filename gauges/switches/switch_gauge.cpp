// A two-position switch: a transparent 17 x 42 background with one icon, the
// lever, whose first picture is the lever down and whose second is it up.
//
// The module is built once per row of switch_instances; KESTRIN_DELIVERABLE
// names the row. A toggle keeps no state: its lever always shows the host's
// state token, so the lever moves at the first update after the host toggled
// the system. A cabin sign keeps its sign state itself.
#include "../../frame/module_frame.h"
#include "../../frame/sound.h"
#include "../../frame/value_callbacks.h"
#include "switch_instances.h"

namespace {

constexpr unsigned row = find_switch(KESTRIN_DELIVERABLE);
static_assert(row != switch_not_found, "KESTRIN_DELIVERABLE names no row of switch_instances");
constexpr const SwitchInstance& instance = switch_instances[row];
constexpr bool is_cabin_sign = instance.sign_name != nullptr;

// Cabin signs only: 0 off, 1 on; other gauges may write any value through the name.
constinit UINT32 sign_state = 0;

FLOAT64 KESTRIN_CALL lever_position(ELEMENT_ICON* lever) {
  if constexpr (is_cabin_sign)
    return static_cast<FLOAT64>(sign_state);
  else
    return pass_through_icon(lever);
}

SINT32 KESTRIN_CALL click(PIXPOINT*, UINT32) {
  if constexpr (is_cabin_sign) {
    sign_state = sign_state == 0 ? 1 : 0;
    play_sound_async("sound\\SIGNS.WAV");
  } else {
    trigger_key_event(instance.key_event, 0);
    play_sound_async("sound\\SWITCH.WAV");
  }
  return 0;
}

void register_sign() { register_var_by_name(&sign_state, NAMED_VAR_TYPE_INT32, instance.sign_name); }
void reset_sign() { sign_state = 0; }
void unregister_sign() { unregister_var_by_name(instance.sign_name); }

constinit FAILURE_RECORD background_failures[] = {{0, 0, 0}};
constinit FAILURE_RECORD lever_failures[] = {{0, 0, 0}};

constinit ELEMENT_ICON lever = {
    .header = element_header(ELEMENT_TYPE_ICON, 0x1100, {0, 0}, {0, 0}, nullptr, lever_failures),
    .source_var = module_var(instance.state_token),
    .switch_type = 3,
    .icon_count = 2,
    .update_callback = lever_position,
};

constinit ELEMENT_HEADER* background_children[] = {&lever.header, nullptr};

constinit ELEMENT_STATIC_IMAGE background = {
    .header = element_header(ELEMENT_TYPE_STATIC_IMAGE, 256, {0, 0}, {0, 0}, background_children, background_failures),
};

constinit ELEMENT_HEADER* elements_list[] = {&background.header};

constinit MOUSERECT mouse_rects[] = {
    mouse_parent(),
    mouse_child(instance.click_box, CURSOR_HAND, click),
    mouse_end_parent(),
    mouse_end_list(),
};

} // namespace

constinit GAUGEHDR gauge_header = gauge_header_of("KESTRIN", elements_list, mouse_rects);

constinit GaugeFrame gauge_frame = {
    .gauge_vars = nullptr,
    .gauge_var_count = 0,
    .hooks =
        {
            .pre_install = is_cabin_sign ? register_sign : nullptr,
            .pre_initialize = nullptr,
            .pre_update = nullptr,
            .first_draw_reset = is_cabin_sign ? reset_sign : nullptr,
            .pre_kill = is_cabin_sign ? unregister_sign : nullptr,
        },
};
