// The frame every module shares: its exports, its one gauge and the service
// callback that answers the host's service ids.
//
// A gauge module defines two things, both in writable module data:
//   GAUGEHDR gauge_header;  the gauge, listed in Linkage
//   GaugeFrame gauge_frame; its gauge variable table and the gauge's own work
// and the frame does the rest: the exports, ModuleInit/ModuleDeinit, the DLL
// entry routine, the first-draw latch and the refresh of the gauge variables.
#pragma once

#include "gauge_records.h"
#include "panel_services.h"

// What a gauge adds to the frame's service callback. Null hooks do nothing.
struct GaugeHooks {
  void (*pre_install)();      // service 2
  void (*pre_initialize)();   // service 4
  void (*pre_update)();       // service 6, after the gauge variables are refreshed
  void (*first_draw_reset)(); // the first service 10 only
  void (*pre_kill)();         // service 12
};

struct GaugeFrame {
  MODULE_VAR* gauge_vars; // refreshed in table order at every pre-update
  UINT32 gauge_var_count;
  GaugeHooks hooks;
};

extern GAUGEHDR gauge_header;
extern GaugeFrame gauge_frame;

extern "C" {
extern IMPORT_TABLE ImportTable;
extern MODULE_LINKAGE Linkage;
}

// The service callback every gauge header names.
void KESTRIN_CALL gauge_service_callback(GAUGEHDR* gauge, SINT32 service_id, UINT32 extra_data);

// Typed calls into the panel-service table. An empty table or slot calls nothing.
void lookup_var(MODULE_VAR* var);
void trigger_key_event(UINT32 event_id, UINT32 value);
void register_var_by_name(void* storage, UINT32 type, const char* name);
void initialize_var_by_name(MODULE_VAR* var, const char* name);
void unregister_var_by_name(const char* name);
void element_list_query(ELEMENT_HEADER* root);
void element_list_install(ELEMENT_HEADER* root, void* resource_handle);
void element_list_initialize(ELEMENT_HEADER* root);
void element_list_update(ELEMENT_HEADER* root);
void element_list_generate(ELEMENT_HEADER* root, UINT32 phase);
void element_list_plot(ELEMENT_HEADER* root);
void element_list_kill(ELEMENT_HEADER* root);

// Builders for the records that every gauge writes the same way.
constexpr ELEMENT_HEADER element_header(UINT32 element_type, SINT32 resource_id, PIXPOINT position, PIXPOINT ofs,
                                        ELEMENT_HEADER** next_element, FAILURE_RECORD* failure_systems) {
  return ELEMENT_HEADER{
      .element_type = element_type,
      .resource_id = resource_id,
      .position = position,
      .previous_position = {0, 0},
      .ofs = ofs,
      .gauge_header = &gauge_header,
      .previous_element = nullptr,
      .next_element = next_element,
      .failure_systems = failure_systems,
      .image_flags = IMAGE_FLAGS_DEFAULT,
      .aircraft_special_instrumentation = 0,
      .reserved = 0,
  };
}

constexpr MODULE_VAR module_var(UINT32 token) { return MODULE_VAR{.id = token, .var_ptr = nullptr, .var_type = 0, .var_value = 0.0, .var_old = 0.0}; }

constexpr MOUSERECT mouse_parent() {
  return MOUSERECT{.rect_type = MOUSE_RECT_PARENT, .relative_box = {0, 0, 0, 0}, .cursor = CURSOR_NONE, .help_id = 0,
                   .mouse_flags = 0, .event_id = 0, .mouse_function = nullptr, .api_data = nullptr};
}
constexpr MOUSERECT mouse_child(PIXBOX box, SINT32 cursor, MOUSE_FUNCTION function) {
  return MOUSERECT{.rect_type = MOUSE_RECT_CHILD, .relative_box = box, .cursor = cursor, .help_id = 0,
                   .mouse_flags = MOUSE_LEFTSINGLE, .event_id = 0, .mouse_function = function, .api_data = nullptr};
}
constexpr MOUSERECT mouse_end_parent() {
  return MOUSERECT{.rect_type = MOUSE_RECT_END_PARENT, .relative_box = {0, 0, 0, 0}, .cursor = CURSOR_NONE, .help_id = 0,
                   .mouse_flags = 0, .event_id = 0, .mouse_function = nullptr, .api_data = nullptr};
}
constexpr MOUSERECT mouse_end_list() {
  return MOUSERECT{.rect_type = MOUSE_RECT_EOL, .relative_box = {0, 0, 0, 0}, .cursor = CURSOR_NONE, .help_id = 0,
                   .mouse_flags = 0, .event_id = 0, .mouse_function = nullptr, .api_data = nullptr};
}

constexpr GAUGEHDR gauge_header_of(const char* name, ELEMENT_HEADER** elements_list, MOUSERECT* mouse_rect) {
  return GAUGEHDR{
      .gauge_header_version = GAUGE_HEADER_VERSION,
      .gauge_name = name,
      .elements_list = elements_list,
      .query_routine = nullptr,
      .install_routine = nullptr,
      .initialize_routine = nullptr,
      .update_routine = nullptr,
      .generate_routine = nullptr,
      .draw_routine = nullptr,
      .kill_routine = nullptr,
      .host_storage_a = 0,
      .default_size_mm = 100,
      .host_storage_b = {},
      .mouse_rect = mouse_rect,
      .gauge_callback = gauge_service_callback,
      .host_storage_tail = {},
  };
}
