// An engine start push-button: the 26 x 27 button face with one icon, the
// start light, whose lower field lights green while a start is armed.
//
// A click arms the start, but only while the named variable "apu", which a
// gauge outside this panel registers, holds 2. While armed, every pre-update
// sends the engine's starter key event; once the engine's start progress is
// above 21.5 the start disarms and the start-end key event goes out, at every
// update for as long as the progress stays above it. The first draw disarms
// and writes 0 into "apu".
//
// The module is built once per row of engine_starts; KESTRIN_DELIVERABLE
// names the row. Where no gauge registered "apu" the binding has no storage:
// the button then never reads or writes through it and a click arms nothing.
#include <string_view>

#include "../../frame/module_frame.h"

namespace {

struct EngineStart {
  std::string_view deliverable;
  UINT32 start_progress_token; // read after each refresh of the gauge variables
  UINT32 starter_event;        // sent at every pre-update while armed
  UINT32 start_end_event;      // sent at every pre-update while the progress is above the threshold
  UINT32 gauge_var_tokens[4];  // the gauge variable table, in refresh order
  UINT32 gauge_var_count;
};

// clang-format off
constexpr EngineStart engine_starts[] = {
  // deliverable        progress  starter  start end  gauge variable table
  {"engine_1_start",    625,      66300,   65927,     {1, 625},         2},
  {"engine_2_start",    644,      66301,   65933,     {1, 625, 0, 644}, 4},
};
// clang-format on

constexpr unsigned engine_start_count = sizeof engine_starts / sizeof engine_starts[0];

constexpr unsigned find_engine_start(std::string_view deliverable) {
  for (unsigned i = 0; i < engine_start_count; ++i)
    if (engine_starts[i].deliverable == deliverable) return i;
  return engine_start_count;
}

constexpr unsigned row = find_engine_start(KESTRIN_DELIVERABLE);
static_assert(row != engine_start_count, "KESTRIN_DELIVERABLE names no row of engine_starts");
constexpr const EngineStart& engine = engine_starts[row];

constexpr unsigned find_start_progress() {
  for (unsigned i = 0; i < engine.gauge_var_count; ++i)
    if (engine.gauge_var_tokens[i] == engine.start_progress_token) return i;
  return engine.gauge_var_count;
}
static_assert(find_start_progress() != engine.gauge_var_count, "the gauge variable table lacks the start progress");

constexpr FLOAT64 start_threshold = 21.5;
constexpr SINT32 apu_ready = 2; // what "apu" holds while a start may be armed

constinit SINT32 start_latch = 0; // 1 while a start is armed

// Four records; engine 1's table is the first two of them.
constinit MODULE_VAR gauge_vars[] = {
    module_var(engine.gauge_var_tokens[0]),
    module_var(engine.gauge_var_tokens[1]),
    module_var(engine.gauge_var_tokens[2]),
    module_var(engine.gauge_var_tokens[3]),
};
static_assert(engine.gauge_var_count <= sizeof gauge_vars / sizeof gauge_vars[0]);

constexpr MODULE_VAR& start_progress = gauge_vars[find_start_progress()];

// Bound by name at pre-initialize; var_ptr is the 32-bit storage of "apu", or
// null where no gauge registered it. Its var_value is never used.
constinit MODULE_VAR apu = module_var(0);

SINT32* apu_storage() { return static_cast<SINT32*>(apu.var_ptr); }

void bind_apu() { initialize_var_by_name(&apu, "apu"); }

void run_start_sequence() {
  if (start_latch == 1) trigger_key_event(engine.starter_event, 0);
  if (start_progress.var_value > start_threshold) { // NaN does not count
    start_latch = 0;
    trigger_key_event(engine.start_end_event, 0);
  }
}

void reset_start() {
  start_latch = 0;
  if (SINT32* storage = apu_storage()) *storage = 0;
}

SINT32 KESTRIN_CALL arm_start(PIXPOINT*, UINT32) {
  const SINT32* storage = apu_storage();
  if (storage != nullptr && *storage == apu_ready && start_latch == 0) start_latch = 1;
  return 0;
}

FLOAT64 KESTRIN_CALL start_light(ELEMENT_ICON*) { return static_cast<FLOAT64>(start_latch); }

constinit FAILURE_RECORD background_failures[] = {{0, 0, 0}};
constinit FAILURE_RECORD light_failures[] = {{0, 0, 0}};

constinit ELEMENT_ICON light = {
    .header = element_header(ELEMENT_TYPE_ICON, 256, {0, 0}, {0, 0}, nullptr, light_failures),
    .source_var = module_var(0),
    .switch_type = 3,
    .icon_count = 2,
    .update_callback = start_light,
};

constinit ELEMENT_HEADER* background_children[] = {&light.header, nullptr};

constinit ELEMENT_STATIC_IMAGE background = {
    .header = element_header(ELEMENT_TYPE_STATIC_IMAGE, 256, {0, 0}, {0, 0}, background_children, background_failures),
};

constinit ELEMENT_HEADER* elements_list[] = {&background.header};

// The click box lies on the button face, inside its one-pixel frame.
constinit MOUSERECT mouse_rects[] = {
    mouse_parent(),
    mouse_child({2, 1, 23, 24}, CURSOR_HAND, arm_start),
    mouse_end_parent(),
    mouse_end_list(),
};

} // namespace

constinit GAUGEHDR gauge_header = gauge_header_of("KESTRIN", elements_list, mouse_rects);

constinit GaugeFrame gauge_frame = {
    .gauge_vars = gauge_vars,
    .gauge_var_count = engine.gauge_var_count,
    .hooks =
        {
            .pre_install = nullptr,
            .pre_initialize = bind_apu,
            .pre_update = run_start_sequence,
            .first_draw_reset = reset_start,
            .pre_kill = nullptr,
        },
};
