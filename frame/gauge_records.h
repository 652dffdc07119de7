// The records a gauge is made of, in the layouts the panel system reads.
//
// A gauge is data: a header, a chain of elements, module variables and mouse
// rectangles, all living in the module's writable data because the host and
// the callbacks write into them. The host reads these records by byte offset,
// so on 32-bit builds every offset and size is asserted below. Fields marked
// host storage belong to the host and stay 0 in the module.
//
// i686 Windows aligns double to 8 inside structs; the host expects 4-byte
// packing, so on 32-bit targets all records are packed to 4. The 64-bit
// workbench build keeps natural alignment: the fields keep their order, and
// only the 32-bit layout is the host's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrin_call.h"

using UINT8 = std::uint8_t;
using UINT32 = std::uint32_t;
using SINT32 = std::int32_t;
using FLOAT32 = float;
using FLOAT64 = double;

#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(push, 4)
#endif

struct GAUGEHDR;
struct ELEMENT_HEADER;

struct PIXPOINT {
  SINT32 x;
  SINT32 y;
};

struct MODULE_VAR {
  UINT32 id;         // host variable token; 0 = no variable
  void* var_ptr;     // host fills: storage of the variable (named variables)
  UINT32 var_type;   // host fills
  FLOAT64 var_value; // host fills: the current value, the only field callbacks read
  FLOAT64 var_old;   // host storage
};

struct FAILURE_RECORD {
  UINT32 failure_key;
  UINT32 action;
  UINT32 reserved;
};

enum : UINT32 {
  ELEMENT_TYPE_STATIC_IMAGE = 0,
  ELEMENT_TYPE_NEEDLE = 1,
  ELEMENT_TYPE_STRING = 2,
  ELEMENT_TYPE_SLIDER = 3,
  ELEMENT_TYPE_ICON = 4,
  ELEMENT_TYPE_MOVING_IMAGE = 5,
  ELEMENT_TYPE_SPRITE = 6,
};

// Every element starts with these flags; bit 30 hides the element (never its children).
constexpr UINT32 IMAGE_FLAGS_DEFAULT = 0x83;
constexpr UINT32 IMAGE_HIDDEN = 0x40000000;

struct ELEMENT_HEADER {
  UINT32 element_type;
  SINT32 resource_id;
  PIXPOINT position;
  PIXPOINT previous_position; // host storage
  PIXPOINT ofs;               // needle pivot in its bitmap; sprite texture centre in its mask
  GAUGEHDR* gauge_header;
  ELEMENT_HEADER* previous_element; // host storage
  ELEMENT_HEADER** next_element;    // null, or a null-terminated array of children
  FAILURE_RECORD* failure_systems;
  UINT32 image_flags;
  UINT32 aircraft_special_instrumentation;
  UINT32 reserved;
};

struct NONLINEARITY {
  PIXPOINT pt;         // a point on the gauge face
  FLOAT64 value;       // the value at which the needle points at pt
  FLOAT64 host_degrees; // host storage: the row's angle
};

struct ELEMENT_STATIC_IMAGE {
  ELEMENT_HEADER header;
  UINT32 host_storage[9];
};

struct ELEMENT_ICON;
struct ELEMENT_NEEDLE;
struct ELEMENT_STRING;
struct ELEMENT_SLIDER;
struct ELEMENT_MOVING_IMAGE;
struct ELEMENT_SPRITE;

using ICON_UPDATE_CALLBACK = FLOAT64(KESTRIN_CALL*)(ELEMENT_ICON*);
using NEEDLE_UPDATE_CALLBACK = FLOAT64(KESTRIN_CALL*)(ELEMENT_NEEDLE*);
using STRING_UPDATE_CALLBACK = FLOAT64(KESTRIN_CALL*)(ELEMENT_STRING*);
using SLIDER_UPDATE_CALLBACK = FLOAT64(KESTRIN_CALL*)(ELEMENT_SLIDER*);
using MOVING_IMAGE_UPDATE_CALLBACK = FLOAT64(KESTRIN_CALL*)(ELEMENT_MOVING_IMAGE*);
using SPRITE_UPDATE_CALLBACK = FLOAT64(KESTRIN_CALL*)(ELEMENT_SPRITE*);

struct ELEMENT_ICON {
  ELEMENT_HEADER header;
  MODULE_VAR source_var;
  UINT32 host_storage_a;
  UINT32 switch_type; // 3 in every icon; the host's picture-selection mode
  UINT32 host_storage_b[4];
  UINT32 icon_count;
  UINT32 host_storage_c[4];
  ICON_UPDATE_CALLBACK update_callback; // returns the picture index
  UINT32 host_storage_d;
};

struct ELEMENT_NEEDLE {
  ELEMENT_HEADER header;
  MODULE_VAR source_var;
  UINT32 host_storage_a[6];
  NONLINEARITY* nonlinearity;
  UINT32 nonlinearity_count;
  UINT32 host_storage_b[26];
  NEEDLE_UPDATE_CALLBACK update_callback;
  UINT32 host_storage_c[2];
};

struct ELEMENT_STRING {
  ELEMENT_HEADER header;
  MODULE_VAR source_var[3];
  UINT32 host_storage_a[10];
  char* string; // text buffer supplied by the host
  UINT32 host_storage_b;
  SINT32 size_x;
  SINT32 size_y;
  UINT32 host_storage_c[2];
  UINT32 text_color;      // 0x00BBGGRR
  UINT32 highlight_color; // 0x00BBGGRR
  UINT32 host_storage_d[8];
  char font_name[32];
  SINT32 font_weight;
  UINT32 font_charset;
  UINT32 font_reserved;
  UINT32 text_flags;
  UINT32 host_storage_e[4];
  STRING_UPDATE_CALLBACK update_callback;
  UINT32 host_storage_f[2];
};

struct ELEMENT_SLIDER {
  ELEMENT_HEADER header;
  MODULE_VAR source_var_x;
  UINT32 host_storage_a;
  FLOAT64 scale_x;
  UINT32 host_storage_b;
  MODULE_VAR source_var_y;
  UINT32 host_storage_c;
  FLOAT64 scale_y;
  UINT32 host_storage_d[6];
  SLIDER_UPDATE_CALLBACK update_x_callback;
  SLIDER_UPDATE_CALLBACK update_y_callback;
  UINT32 host_storage_e[4];
};

struct ELEMENT_MOVING_IMAGE {
  ELEMENT_HEADER header;
  MODULE_VAR source_var_x;
  UINT32 host_storage_a;
  FLOAT64 start_x;
  FLOAT64 end_x;
  UINT32 host_storage_b;
  MODULE_VAR source_var_y;
  UINT32 host_storage_c;
  FLOAT64 start_y;
  FLOAT64 end_y;
  UINT32 host_storage_d[21];
  MOVING_IMAGE_UPDATE_CALLBACK update_x_callback;
  MOVING_IMAGE_UPDATE_CALLBACK update_y_callback;
  UINT32 host_storage_e[4];
};

struct ELEMENT_SPRITE {
  ELEMENT_HEADER header;
  MODULE_VAR source_var_x;
  UINT32 host_storage_a;
  FLOAT64 scale_x;
  MODULE_VAR source_var_y;
  UINT32 host_storage_b;
  FLOAT64 scale_y;
  MODULE_VAR source_var_angle;
  UINT32 host_storage_c;
  FLOAT64 scale_angle;
  FLOAT32 texture_scale_x;
  FLOAT32 texture_scale_y;
  UINT32 host_storage_d[32];
  SPRITE_UPDATE_CALLBACK update_x_callback;
  SPRITE_UPDATE_CALLBACK update_y_callback;
  SPRITE_UPDATE_CALLBACK update_angle_callback;
  UINT32 host_storage_e[6];
};

// Mouse rectangles: a parent, its children, an end of parent, an end of list.
enum : UINT32 {
  MOUSE_RECT_EOL = 0,
  MOUSE_RECT_PARENT = 1,
  MOUSE_RECT_CHILD = 2,
  MOUSE_RECT_END_PARENT = 3,
};

enum : SINT32 {
  CURSOR_NONE = -1,
  CURSOR_UPARROW = 1,
  CURSOR_DOWNARROW = 2,
  CURSOR_HAND = 5,
};

constexpr UINT32 MOUSE_LEFTSINGLE = 0x20000000;

struct PIXBOX {
  SINT32 x;
  SINT32 y;
  SINT32 size_x;
  SINT32 size_y;
};

using MOUSE_FUNCTION = SINT32(KESTRIN_CALL*)(PIXPOINT* point, UINT32 mouse_flags);

struct MOUSERECT {
  UINT32 rect_type;
  PIXBOX relative_box;
  SINT32 cursor;
  UINT32 help_id;
  UINT32 mouse_flags;
  UINT32 event_id;
  MOUSE_FUNCTION mouse_function;
  void* api_data;
};

// The gauge header and the routines the host finds in it.
using GAUGE_CALLBACK = void(KESTRIN_CALL*)(GAUGEHDR* gauge, SINT32 service_id, UINT32 extra_data);
using QUERY_ROUTINE = void(KESTRIN_CALL*)();
using INSTALL_ROUTINE = void(KESTRIN_CALL*)(void* resource_handle);
using INITIALIZE_ROUTINE = void(KESTRIN_CALL*)();
using UPDATE_ROUTINE = void(KESTRIN_CALL*)();
using GENERATE_ROUTINE = void(KESTRIN_CALL*)(UINT32 phase);
using DRAW_ROUTINE = void(KESTRIN_CALL*)();
using KILL_ROUTINE = void(KESTRIN_CALL*)();

constexpr UINT32 GAUGE_HEADER_VERSION = 800;

struct GAUGEHDR {
  UINT32 gauge_header_version;
  const char* gauge_name;
  ELEMENT_HEADER** elements_list; // one slot holding the root element
  QUERY_ROUTINE query_routine;
  INSTALL_ROUTINE install_routine;
  INITIALIZE_ROUTINE initialize_routine;
  UPDATE_ROUTINE update_routine;
  GENERATE_ROUTINE generate_routine;
  DRAW_ROUTINE draw_routine;
  KILL_ROUTINE kill_routine;
  UINT32 host_storage_a;
  UINT32 default_size_mm;
  UINT32 host_storage_b[8];
  MOUSERECT* mouse_rect;
  GAUGE_CALLBACK gauge_callback;
  // The host keeps more of its own words after the callback; they are
  // reserved here so nothing it writes lands in the next module record.
  UINT32 host_storage_tail[32];
};

// The linkage record the host finds under the export name Linkage.
using MODULE_ROUTINE = void(KESTRIN_CALL*)();

constexpr UINT32 MODULE_ID = 0x13;
constexpr UINT32 MODULE_VERSION = 0x800;

struct MODULE_LINKAGE {
  UINT32 ModuleID;
  MODULE_ROUTINE ModuleInit;
  MODULE_ROUTINE ModuleDeinit;
  UINT32 ModuleFlags;
  UINT32 ModulePriority;
  UINT32 ModuleVersion;
  GAUGEHDR* gauges[2]; // this system's modules carry one gauge, then null
};

// The export ImportTable: the host writes the panel-service table into entry 0.
constexpr UINT32 PANELS_ENTRY_ID = 0x0F;

struct IMPORT_ENTRY {
  UINT32 fnID;
  void* fnptr;
};

struct IMPORT_TABLE {
  IMPORT_ENTRY panels;
  IMPORT_ENTRY terminator;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(pop)
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
#define KESTRIN_ASSERT_AT(record, field, offset) \
  static_assert(offsetof(record, field) == (offset), #record "." #field " is not at " #offset)
#define KESTRIN_ASSERT_SIZE(record, size) static_assert(sizeof(record) == (size), #record " is not " #size " bytes")

KESTRIN_ASSERT_SIZE(IMPORT_TABLE, 16);
KESTRIN_ASSERT_AT(IMPORT_TABLE, panels.fnptr, 0x04);
KESTRIN_ASSERT_AT(IMPORT_TABLE, terminator, 0x08);

KESTRIN_ASSERT_AT(MODULE_LINKAGE, ModuleInit, 0x04);
KESTRIN_ASSERT_AT(MODULE_LINKAGE, ModuleDeinit, 0x08);
KESTRIN_ASSERT_AT(MODULE_LINKAGE, ModuleFlags, 0x0c);
KESTRIN_ASSERT_AT(MODULE_LINKAGE, ModulePriority, 0x10);
KESTRIN_ASSERT_AT(MODULE_LINKAGE, ModuleVersion, 0x14);
KESTRIN_ASSERT_AT(MODULE_LINKAGE, gauges, 0x18);

KESTRIN_ASSERT_AT(GAUGEHDR, gauge_name, 0x04);
KESTRIN_ASSERT_AT(GAUGEHDR, elements_list, 0x08);
KESTRIN_ASSERT_AT(GAUGEHDR, query_routine, 0x0c);
KESTRIN_ASSERT_AT(GAUGEHDR, install_routine, 0x10);
KESTRIN_ASSERT_AT(GAUGEHDR, initialize_routine, 0x14);
KESTRIN_ASSERT_AT(GAUGEHDR, update_routine, 0x18);
KESTRIN_ASSERT_AT(GAUGEHDR, generate_routine, 0x1c);
KESTRIN_ASSERT_AT(GAUGEHDR, draw_routine, 0x20);
KESTRIN_ASSERT_AT(GAUGEHDR, kill_routine, 0x24);
KESTRIN_ASSERT_AT(GAUGEHDR, default_size_mm, 0x2c);
KESTRIN_ASSERT_AT(GAUGEHDR, mouse_rect, 0x50);
KESTRIN_ASSERT_AT(GAUGEHDR, gauge_callback, 0x54);

KESTRIN_ASSERT_SIZE(MODULE_VAR, 28);
KESTRIN_ASSERT_AT(MODULE_VAR, var_ptr, 0x04);
KESTRIN_ASSERT_AT(MODULE_VAR, var_type, 0x08);
KESTRIN_ASSERT_AT(MODULE_VAR, var_value, 0x0c);
KESTRIN_ASSERT_AT(MODULE_VAR, var_old, 0x14);

KESTRIN_ASSERT_SIZE(FAILURE_RECORD, 12);
KESTRIN_ASSERT_SIZE(NONLINEARITY, 24);
KESTRIN_ASSERT_AT(NONLINEARITY, value, 0x08);

KESTRIN_ASSERT_SIZE(ELEMENT_HEADER, 60);
KESTRIN_ASSERT_AT(ELEMENT_HEADER, resource_id, 0x04);
KESTRIN_ASSERT_AT(ELEMENT_HEADER, position, 0x08);
KESTRIN_ASSERT_AT(ELEMENT_HEADER, previous_position, 0x10);
KESTRIN_ASSERT_AT(ELEMENT_HEADER, ofs, 0x18);
KESTRIN_ASSERT_AT(ELEMENT_HEADER, gauge_header, 0x20);
KESTRIN_ASSERT_AT(ELEMENT_HEADER, previous_element, 0x24);
KESTRIN_ASSERT_AT(ELEMENT_HEADER, next_element, 0x28);
KESTRIN_ASSERT_AT(ELEMENT_HEADER, failure_systems, 0x2c);
KESTRIN_ASSERT_AT(ELEMENT_HEADER, image_flags, 0x30);
KESTRIN_ASSERT_AT(ELEMENT_HEADER, aircraft_special_instrumentation, 0x34);
KESTRIN_ASSERT_AT(ELEMENT_HEADER, reserved, 0x38);

KESTRIN_ASSERT_SIZE(ELEMENT_STATIC_IMAGE, 96);

KESTRIN_ASSERT_SIZE(ELEMENT_ICON, 140);
KESTRIN_ASSERT_AT(ELEMENT_ICON, source_var, 0x3c);
KESTRIN_ASSERT_AT(ELEMENT_ICON, source_var.var_value, 0x48);
KESTRIN_ASSERT_AT(ELEMENT_ICON, switch_type, 0x5c);
KESTRIN_ASSERT_AT(ELEMENT_ICON, icon_count, 0x70);
KESTRIN_ASSERT_AT(ELEMENT_ICON, update_callback, 0x84);

KESTRIN_ASSERT_SIZE(ELEMENT_NEEDLE, 236);
KESTRIN_ASSERT_AT(ELEMENT_NEEDLE, source_var, 0x3c);
KESTRIN_ASSERT_AT(ELEMENT_NEEDLE, source_var.var_value, 0x48);
KESTRIN_ASSERT_AT(ELEMENT_NEEDLE, nonlinearity, 0x70);
KESTRIN_ASSERT_AT(ELEMENT_NEEDLE, nonlinearity_count, 0x74);
KESTRIN_ASSERT_AT(ELEMENT_NEEDLE, update_callback, 0xe0);

KESTRIN_ASSERT_SIZE(ELEMENT_STRING, 324);
KESTRIN_ASSERT_AT(ELEMENT_STRING, source_var[0], 0x3c);
KESTRIN_ASSERT_AT(ELEMENT_STRING, source_var[0].var_value, 0x48);
KESTRIN_ASSERT_AT(ELEMENT_STRING, source_var[1], 0x58);
KESTRIN_ASSERT_AT(ELEMENT_STRING, source_var[2], 0x74);
KESTRIN_ASSERT_AT(ELEMENT_STRING, string, 0xb8);
KESTRIN_ASSERT_AT(ELEMENT_STRING, size_x, 0xc0);
KESTRIN_ASSERT_AT(ELEMENT_STRING, size_y, 0xc4);
KESTRIN_ASSERT_AT(ELEMENT_STRING, text_color, 0xd0);
KESTRIN_ASSERT_AT(ELEMENT_STRING, highlight_color, 0xd4);
KESTRIN_ASSERT_AT(ELEMENT_STRING, font_name, 0xf8);
KESTRIN_ASSERT_AT(ELEMENT_STRING, font_weight, 0x118);
KESTRIN_ASSERT_AT(ELEMENT_STRING, font_charset, 0x11c);
KESTRIN_ASSERT_AT(ELEMENT_STRING, font_reserved, 0x120);
KESTRIN_ASSERT_AT(ELEMENT_STRING, text_flags, 0x124);
KESTRIN_ASSERT_AT(ELEMENT_STRING, update_callback, 0x138);

KESTRIN_ASSERT_SIZE(ELEMENT_SLIDER, 192);
KESTRIN_ASSERT_AT(ELEMENT_SLIDER, source_var_x, 0x3c);
KESTRIN_ASSERT_AT(ELEMENT_SLIDER, source_var_x.var_value, 0x48);
KESTRIN_ASSERT_AT(ELEMENT_SLIDER, scale_x, 0x5c);
KESTRIN_ASSERT_AT(ELEMENT_SLIDER, source_var_y, 0x68);
KESTRIN_ASSERT_AT(ELEMENT_SLIDER, source_var_y.var_value, 0x74);
KESTRIN_ASSERT_AT(ELEMENT_SLIDER, scale_y, 0x88);
KESTRIN_ASSERT_AT(ELEMENT_SLIDER, update_x_callback, 0xa8);
KESTRIN_ASSERT_AT(ELEMENT_SLIDER, update_y_callback, 0xac);

KESTRIN_ASSERT_SIZE(ELEMENT_MOVING_IMAGE, 268);
KESTRIN_ASSERT_AT(ELEMENT_MOVING_IMAGE, source_var_x, 0x3c);
KESTRIN_ASSERT_AT(ELEMENT_MOVING_IMAGE, source_var_x.var_value, 0x48);
KESTRIN_ASSERT_AT(ELEMENT_MOVING_IMAGE, start_x, 0x5c);
KESTRIN_ASSERT_AT(ELEMENT_MOVING_IMAGE, end_x, 0x64);
KESTRIN_ASSERT_AT(ELEMENT_MOVING_IMAGE, source_var_y, 0x70);
KESTRIN_ASSERT_AT(ELEMENT_MOVING_IMAGE, source_var_y.var_value, 0x7c);
KESTRIN_ASSERT_AT(ELEMENT_MOVING_IMAGE, start_y, 0x90);
KESTRIN_ASSERT_AT(ELEMENT_MOVING_IMAGE, end_y, 0x98);
KESTRIN_ASSERT_AT(ELEMENT_MOVING_IMAGE, update_x_callback, 0xf4);
KESTRIN_ASSERT_AT(ELEMENT_MOVING_IMAGE, update_y_callback, 0xf8);

KESTRIN_ASSERT_SIZE(ELEMENT_SPRITE, 352);
KESTRIN_ASSERT_AT(ELEMENT_SPRITE, source_var_x, 0x3c);
KESTRIN_ASSERT_AT(ELEMENT_SPRITE, source_var_x.var_value, 0x48);
KESTRIN_ASSERT_AT(ELEMENT_SPRITE, scale_x, 0x5c);
KESTRIN_ASSERT_AT(ELEMENT_SPRITE, source_var_y, 0x64);
KESTRIN_ASSERT_AT(ELEMENT_SPRITE, source_var_y.var_value, 0x70);
KESTRIN_ASSERT_AT(ELEMENT_SPRITE, scale_y, 0x84);
KESTRIN_ASSERT_AT(ELEMENT_SPRITE, source_var_angle, 0x8c);
KESTRIN_ASSERT_AT(ELEMENT_SPRITE, source_var_angle.var_value, 0x98);
KESTRIN_ASSERT_AT(ELEMENT_SPRITE, scale_angle, 0xac);
KESTRIN_ASSERT_AT(ELEMENT_SPRITE, texture_scale_x, 0xb4);
KESTRIN_ASSERT_AT(ELEMENT_SPRITE, texture_scale_y, 0xb8);
KESTRIN_ASSERT_AT(ELEMENT_SPRITE, update_x_callback, 0x13c);
KESTRIN_ASSERT_AT(ELEMENT_SPRITE, update_y_callback, 0x140);
KESTRIN_ASSERT_AT(ELEMENT_SPRITE, update_angle_callback, 0x144);

KESTRIN_ASSERT_SIZE(MOUSERECT, 44);
KESTRIN_ASSERT_AT(MOUSERECT, relative_box, 0x04);
KESTRIN_ASSERT_AT(MOUSERECT, cursor, 0x14);
KESTRIN_ASSERT_AT(MOUSERECT, help_id, 0x18);
KESTRIN_ASSERT_AT(MOUSERECT, mouse_flags, 0x1c);
KESTRIN_ASSERT_AT(MOUSERECT, event_id, 0x20);
KESTRIN_ASSERT_AT(MOUSERECT, mouse_function, 0x24);
KESTRIN_ASSERT_AT(MOUSERECT, api_data, 0x28);

#undef KESTRIN_ASSERT_AT
#undef KESTRIN_ASSERT_SIZE
#endif
