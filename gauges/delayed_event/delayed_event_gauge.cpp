// The delayed event gauge: nothing to see (one 64 x 24 image, all transparent
// black) and nothing to click. While four host variables meet their arming
// conditions, every pre-update pushes a deadline 360 ticks of the host's tick
// counter ahead; the pre-update at which the tick counter equals the deadline
// sends key event 65595. So the event goes out 360 ticks after the last
// update at which the conditions held, once per arming episode, and only if
// some update sees the tick counter at exactly the deadline.
//
// It is the one gauge whose header fills the seven stage routines: each hands
// the gauge's root element, and its own argument, to the host's element-list
// operation of the same stage.
#include <cmath>
#include <limits>

#include "../../frame/module_frame.h"

namespace {

constinit MODULE_VAR gauge_vars[] = {
    module_var(60),  // arming: equals 1
    module_var(61),  // arming: above 90
    module_var(320), // arming: above 0
    module_var(321), // arming: above 0
    module_var(1),   // the tick counter
};
constexpr MODULE_VAR& arming_flag = gauge_vars[0];
constexpr MODULE_VAR& airspeed = gauge_vars[1];
constexpr MODULE_VAR& arming_a = gauge_vars[2];
constexpr MODULE_VAR& arming_b = gauge_vars[3];
constexpr MODULE_VAR& tick_counter = gauge_vars[4];

// Single-precision constants compared with and added to the FLOAT64 values;
// all four are exact, so the comparisons are those of FLOAT64.
constexpr FLOAT32 arming_flag_value = 1.0f;
constexpr FLOAT32 arming_airspeed = 90.0f;
constexpr FLOAT32 arming_floor = 0.0f;
constexpr FLOAT32 delay_ticks = 360.0f;
constexpr UINT32 delayed_key_event = 65595;

constinit SINT32 deadline = 0; // the tick-counter reading at which the key event goes out

// Truncation toward zero into 32 bits. A tick counter beyond the 32-bit range
// (or not a number) has no such integer: it saturates at the nearest bound,
// NaN gives 0, so both builds agree and nothing is left undefined.
SINT32 truncate_to_int32(FLOAT64 ticks) {
  constexpr FLOAT64 lowest = std::numeric_limits<SINT32>::min();
  constexpr FLOAT64 highest = std::numeric_limits<SINT32>::max();
  if (std::isnan(ticks)) return 0;
  if (ticks <= lowest) return std::numeric_limits<SINT32>::min();
  if (ticks >= highest) return std::numeric_limits<SINT32>::max();
  return static_cast<SINT32>(ticks);
}

void run_deadline() {
  if (arming_flag.var_value == arming_flag_value && airspeed.var_value > arming_airspeed &&
      arming_a.var_value > arming_floor && arming_b.var_value > arming_floor)
    deadline = truncate_to_int32(tick_counter.var_value + delay_ticks);
  if (static_cast<FLOAT64>(deadline) == tick_counter.var_value) trigger_key_event(delayed_key_event, 0);
}

void reset_deadline() { deadline = 0; }

constinit FAILURE_RECORD image_failures[] = {{0, 0, 0}};

constinit ELEMENT_STATIC_IMAGE image = {
    .header = element_header(ELEMENT_TYPE_STATIC_IMAGE, 256, {0, 0}, {0, 0}, nullptr, image_failures),
};

constinit ELEMENT_HEADER* elements_list[] = {&image.header};

constinit MOUSERECT mouse_rects[] = {
    mouse_parent(),
    mouse_end_parent(),
    mouse_end_list(),
};

ELEMENT_HEADER* root() { return elements_list[0]; }

void KESTRIN_CALL query_elements() { element_list_query(root()); }
void KESTRIN_CALL install_elements(void* resource_handle) { element_list_install(root(), resource_handle); }
void KESTRIN_CALL initialize_elements() { element_list_initialize(root()); }
void KESTRIN_CALL update_elements() { element_list_update(root()); }
void KESTRIN_CALL generate_elements(UINT32 phase) { element_list_generate(root(), phase); }
void KESTRIN_CALL draw_elements() { element_list_plot(root()); }
void KESTRIN_CALL kill_elements() { element_list_kill(root()); }

constexpr GAUGEHDR with_stage_routines(GAUGEHDR header) {
  header.query_routine = query_elements;
  header.install_routine = install_elements;
  header.initialize_routine = initialize_elements;
  header.update_routine = update_elements;
  header.generate_routine = generate_elements;
  header.draw_routine = draw_elements;
  header.kill_routine = kill_elements;
  return header;
}

} // namespace

constinit GAUGEHDR gauge_header = with_stage_routines(gauge_header_of("KESTRIN", elements_list, mouse_rects));

constinit GaugeFrame gauge_frame = {
    .gauge_vars = gauge_vars,
    .gauge_var_count = sizeof gauge_vars / sizeof gauge_vars[0],
    .hooks =
        {
            .pre_install = nullptr,
            .pre_initialize = nullptr,
            .pre_update = run_deadline,
            .first_draw_reset = reset_deadline,
            .pre_kill = nullptr,
        },
};
