// The frame's half of every module: exports, load routines, the service
// callback with its first-draw latch, and the typed panel-service calls.
#include "module_frame.h"

#if defined(_WIN32)
#define KESTRIN_EXPORT
#else
#define KESTRIN_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Module-wide, set by the first pre-draw and never cleared: a gauge killed
// and installed again does not run its first-draw reset a second time.
SINT32 first_draw_latch = 0;

void KESTRIN_CALL module_init() {}
void KESTRIN_CALL module_deinit() {}

template <class Routine>
Routine panel_service(unsigned slot) {
  auto* table = static_cast<PANEL_SERVICE*>(ImportTable.panels.fnptr);
  if (table == nullptr) return nullptr;
  return reinterpret_cast<Routine>(table[slot]);
}

void run(void (*hook)()) {
  if (hook != nullptr) hook();
}

} // namespace

extern "C" {
KESTRIN_EXPORT IMPORT_TABLE ImportTable = {
    .panels = {.fnID = PANELS_ENTRY_ID, .fnptr = nullptr},
    .terminator = {.fnID = 0, .fnptr = nullptr},
};

KESTRIN_EXPORT MODULE_LINKAGE Linkage = {
    .ModuleID = MODULE_ID,
    .ModuleInit = module_init,
    .ModuleDeinit = module_deinit,
    .ModuleFlags = 0,
    .ModulePriority = 0,
    .ModuleVersion = MODULE_VERSION,
    .gauges = {&gauge_header, nullptr},
};
}

#if defined(_WIN32)
// Modules are linked without the C runtime's start-up code: nothing needs
// constructing. The only exit work is what the linked-in printf registers
// (its locks), run when the library is unloaded.
namespace {
constexpr int kExitSlots = 8;
void (*exit_work[kExitSlots])() = {};
int exit_work_count = 0;
} // namespace

extern "C" int atexit(void (*work)()) {
  if (exit_work_count == kExitSlots) return -1;
  exit_work[exit_work_count++] = work;
  return 0;
}

// The library's entry routine: no gauge work, success for every reason.
extern "C" int __stdcall DllMainCRTStartup(void*, unsigned long reason, void*) {
  constexpr unsigned long kProcessDetach = 0;
  if (reason == kProcessDetach)
    while (exit_work_count > 0) exit_work[--exit_work_count]();
  return 1;
}
#endif

void KESTRIN_CALL gauge_service_callback(GAUGEHDR*, SINT32 service_id, UINT32) {
  const GaugeHooks& hooks = gauge_frame.hooks;
  switch (service_id) {
  case PANEL_SERVICE_PRE_INSTALL:
    run(hooks.pre_install);
    break;
  case PANEL_SERVICE_PRE_INITIALIZE:
    run(hooks.pre_initialize);
    break;
  case PANEL_SERVICE_PRE_UPDATE:
    for (UINT32 i = 0; i < gauge_frame.gauge_var_count; ++i) lookup_var(&gauge_frame.gauge_vars[i]);
    run(hooks.pre_update);
    break;
  case PANEL_SERVICE_PRE_DRAW:
    if (first_draw_latch == 0) {
      first_draw_latch = 1;
      run(hooks.first_draw_reset);
    }
    break;
  case PANEL_SERVICE_PRE_KILL:
    run(hooks.pre_kill);
    break;
  default:
    break;
  }
}

namespace {
template <class Routine, class... Args>
void call_service(unsigned slot, Args... args) {
  if (auto routine = panel_service<Routine>(slot)) routine(args...);
}
} // namespace

void lookup_var(MODULE_VAR* var) { call_service<panel_service_type::lookup_var>(panel_slot::lookup_var, var); }
void trigger_key_event(UINT32 event_id, UINT32 value) {
  call_service<panel_service_type::trigger_key_event>(panel_slot::trigger_key_event, event_id, value);
}
void register_var_by_name(void* storage, UINT32 type, const char* name) {
  call_service<panel_service_type::register_var_by_name>(panel_slot::register_var_by_name, storage, type, name);
}
void initialize_var_by_name(MODULE_VAR* var, const char* name) {
  call_service<panel_service_type::initialize_var_by_name>(panel_slot::initialize_var_by_name, var, name);
}
void unregister_var_by_name(const char* name) {
  call_service<panel_service_type::unregister_var_by_name>(panel_slot::unregister_var_by_name, name);
}

using element_list_op = panel_service_type::element_list_op;
void element_list_query(ELEMENT_HEADER* root) { call_service<element_list_op>(panel_slot::element_list_query, root); }
void element_list_install(ELEMENT_HEADER* root, void* resource_handle) {
  call_service<panel_service_type::element_list_install>(panel_slot::element_list_install, root, resource_handle);
}
void element_list_initialize(ELEMENT_HEADER* root) { call_service<element_list_op>(panel_slot::element_list_initialize, root); }
void element_list_update(ELEMENT_HEADER* root) { call_service<element_list_op>(panel_slot::element_list_update, root); }
void element_list_generate(ELEMENT_HEADER* root, UINT32 phase) {
  call_service<panel_service_type::element_list_generate>(panel_slot::element_list_generate, root, phase);
}
void element_list_plot(ELEMENT_HEADER* root) { call_service<element_list_op>(panel_slot::element_list_plot, root); }
void element_list_kill(ELEMENT_HEADER* root) { call_service<element_list_op>(panel_slot::element_list_kill, root); }
