// The panel-service table: the only road from a gauge to the host.
//
// The host writes the table's address into ImportTable before it calls the
// module. The table is an array of pointer-sized routine slots; a service's
// slot is its byte offset on the 32-bit host divided by 4, so the same index
// works in the 64-bit workbench. Results are never examined.
#pragma once

#include "gauge_records.h"

// Service ids the host passes to a gauge's service callback.
enum : SINT32 {
  PANEL_SERVICE_PRE_INSTALL = 2,
  PANEL_SERVICE_PRE_INITIALIZE = 4,
  PANEL_SERVICE_PRE_UPDATE = 6,
  PANEL_SERVICE_PRE_DRAW = 10,
  PANEL_SERVICE_PRE_KILL = 12,
};

// Type code of a named variable holding a 32-bit integer.
constexpr UINT32 NAMED_VAR_TYPE_INT32 = 19;

namespace panel_slot {
constexpr unsigned element_list_query = 96 / 4;
constexpr unsigned element_list_install = 100 / 4;
constexpr unsigned element_list_initialize = 104 / 4;
constexpr unsigned element_list_update = 108 / 4;
constexpr unsigned element_list_generate = 112 / 4;
constexpr unsigned element_list_plot = 116 / 4;
constexpr unsigned element_list_kill = 124 / 4;
constexpr unsigned trigger_key_event = 144 / 4;
constexpr unsigned register_var_by_name = 148 / 4;
constexpr unsigned initialize_var_by_name = 156 / 4;
constexpr unsigned lookup_var = 160 / 4;
constexpr unsigned unregister_var_by_name = 164 / 4;
constexpr unsigned count = 64; // slots a workbench table provides
} // namespace panel_slot

using PANEL_SERVICE = void (*)();

// The routine shapes behind the slots.
namespace panel_service_type {
using element_list_op = void(KESTRIN_CALL*)(ELEMENT_HEADER* root);
using element_list_install = void(KESTRIN_CALL*)(ELEMENT_HEADER* root, void* resource_handle);
using element_list_generate = void(KESTRIN_CALL*)(ELEMENT_HEADER* root, UINT32 phase);
using trigger_key_event = void(KESTRIN_CALL*)(UINT32 event_id, UINT32 value);
using register_var_by_name = void(KESTRIN_CALL*)(void* storage, UINT32 type, const char* name);
using initialize_var_by_name = void(KESTRIN_CALL*)(MODULE_VAR* var, const char* name);
using lookup_var = void(KESTRIN_CALL*)(MODULE_VAR* var);
using unregister_var_by_name = void(KESTRIN_CALL*)(const char* name);
} // namespace panel_service_type
