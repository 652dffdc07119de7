/* The records the panel system reads from a gauge module, declared the way
 * this gauge's author needs them: only the kinds it uses. The host reads them
 * by byte offset, so their layout is the interface.
 *
 * On 32-bit Windows (the simulator) every record is packed to 4 bytes: i686
 * aligns a double inside a struct to 8, and the host expects 4. The offsets
 * the host reads are checked below at compile time. The 64-bit Linux build
 * of the same records, which the workbench loads, keeps natural alignment
 * (8-byte pointers and doubles): the fields keep their order and types, and
 * the workbench reads them in that layout. */
#ifndef CLIMB_GAUGE_RECORDS_H
#define CLIMB_GAUGE_RECORDS_H

#include <stddef.h>
#include <stdint.h>

typedef uint32_t UINT32;
typedef int32_t SINT32;
typedef double FLOAT64;

/* Every routine crossing the module/host boundary uses the Windows API
 * convention on i686 (the callee pops its arguments); x86-64 has one. */
#if defined(_WIN32) && defined(__i386__)
#define GAUGE_CALL __stdcall
#else
#define GAUGE_CALL
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(push, 4)
#endif

/* Declared first, for the records that point at one another. */
struct GAUGEHDR;
struct ELEMENT_HEADER;
typedef struct GAUGEHDR GAUGEHDR;
typedef struct ELEMENT_HEADER ELEMENT_HEADER;

typedef struct PIXPOINT {
  SINT32 x, y;
} PIXPOINT;

typedef struct PIXBOX {
  SINT32 x, y, size_x, size_y;
} PIXBOX;

/* A host variable by token; the host fills var_value before the callbacks run. */
typedef struct MODULE_VAR {
  UINT32 id;
  void* var_ptr;
  UINT32 var_type;
  FLOAT64 var_value;
  FLOAT64 var_old;
} MODULE_VAR;

typedef struct FAILURE_RECORD {
  UINT32 failure_key, action, reserved;
} FAILURE_RECORD;

struct ELEMENT_HEADER {
  UINT32 element_type; /* 0 static image, 1 needle, 2 string, 4 icon */
  SINT32 resource_id;
  PIXPOINT position;
  PIXPOINT previous_position;
  PIXPOINT ofs; /* a needle's pivot in its bitmap */
  GAUGEHDR* gauge_header;
  ELEMENT_HEADER* previous_element;
  ELEMENT_HEADER** next_element; /* null, or the children, ended by null */
  FAILURE_RECORD* failure_systems;
  UINT32 image_flags; /* 0x83; bit 30 hides the element */
  UINT32 aircraft_special_instrumentation;
  UINT32 reserved;
};

typedef struct ELEMENT_STATIC_IMAGE {
  ELEMENT_HEADER header;
  UINT32 host_storage[9];
} ELEMENT_STATIC_IMAGE;

typedef struct NONLINEARITY {
  PIXPOINT pt;   /* a point of the dial */
  FLOAT64 value; /* where the needle points at it */
  FLOAT64 host_storage;
} NONLINEARITY;

struct ELEMENT_NEEDLE;
typedef struct ELEMENT_NEEDLE ELEMENT_NEEDLE;
struct ELEMENT_NEEDLE {
  ELEMENT_HEADER header;
  MODULE_VAR source_var;
  UINT32 host_storage_a[6];
  NONLINEARITY* nonlinearity;
  UINT32 nonlinearity_count;
  UINT32 host_storage_b[26];
  FLOAT64(GAUGE_CALL* update_callback)(ELEMENT_NEEDLE*);
  UINT32 host_storage_c[2];
};

struct ELEMENT_STRING;
typedef struct ELEMENT_STRING ELEMENT_STRING;
struct ELEMENT_STRING {
  ELEMENT_HEADER header;
  MODULE_VAR source_var[3];
  UINT32 host_storage_a[10];
  char* string; /* the host's buffer; the callback writes the text here */
  UINT32 host_storage_b;
  SINT32 size_x, size_y;
  UINT32 host_storage_c[2];
  UINT32 text_color; /* 0x00BBGGRR */
  UINT32 highlight_color;
  UINT32 host_storage_d[8];
  char font_name[32];
  SINT32 font_weight;
  UINT32 font_charset;
  UINT32 font_reserved;
  UINT32 text_flags;
  UINT32 host_storage_e[4];
  FLOAT64(GAUGE_CALL* update_callback)(ELEMENT_STRING*);
  UINT32 host_storage_f[2];
};

struct ELEMENT_ICON;
typedef struct ELEMENT_ICON ELEMENT_ICON;
struct ELEMENT_ICON {
  ELEMENT_HEADER header;
  MODULE_VAR source_var;
  UINT32 host_storage_a;
  UINT32 switch_type; /* 3 */
  UINT32 host_storage_b[4];
  UINT32 icon_count;
  UINT32 host_storage_c[4];
  FLOAT64(GAUGE_CALL* update_callback)(ELEMENT_ICON*);
  UINT32 host_storage_d;
};

/* A parent, its children, an end of parent, an end of list (type 0). */
typedef struct MOUSERECT {
  UINT32 rect_type; /* 1 parent, 2 child, 3 end of parent, 0 end of list */
  PIXBOX relative_box;
  SINT32 cursor; /* -1 none, 1 up arrow, 2 down arrow, 5 hand */
  UINT32 help_id;
  UINT32 mouse_flags; /* 0x20000000: a left single click */
  UINT32 event_id;
  SINT32(GAUGE_CALL* mouse_function)(PIXPOINT* point, UINT32 mouse_flags);
  void* api_data;
} MOUSERECT;

struct GAUGEHDR {
  UINT32 gauge_header_version; /* 800 */
  const char* gauge_name;
  ELEMENT_HEADER** elements_list;      /* one slot: the root */
  void(GAUGE_CALL* routines[7])(void); /* query ... kill: null unless the gauge drives its chain itself */
  UINT32 host_storage_a;
  UINT32 default_size_mm;
  UINT32 host_storage_b[8];
  MOUSERECT* mouse_rect;
  void(GAUGE_CALL* gauge_callback)(GAUGEHDR* gauge, SINT32 service_id, UINT32 extra_data);
  UINT32 host_storage_tail[32]; /* room for what the host keeps after the callback */
};

typedef struct MODULE_LINKAGE {
  UINT32 ModuleID; /* 0x13 */
  void(GAUGE_CALL* ModuleInit)(void);
  void(GAUGE_CALL* ModuleDeinit)(void);
  UINT32 ModuleFlags;
  UINT32 ModulePriority;
  UINT32 ModuleVersion; /* 0x800 */
  GAUGEHDR* gauges[2];  /* this module's one gauge, then null */
} MODULE_LINKAGE;

typedef struct IMPORT_ENTRY {
  UINT32 fnID;
  void* fnptr;
} IMPORT_ENTRY;

/* The host writes its panel-service table into panels.fnptr before it calls anything. */
typedef struct IMPORT_TABLE {
  IMPORT_ENTRY panels; /* fnID 0x0F */
  IMPORT_ENTRY terminator;
} IMPORT_TABLE;

#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(pop)

/* The host's offsets on 32-bit Windows. */
#define CLIMB_AT(record, field, offset) _Static_assert(offsetof(record, field) == offset, #record "." #field)
CLIMB_AT(MODULE_VAR, var_value, 0x0c);
_Static_assert(sizeof(MODULE_VAR) == 28, "MODULE_VAR");
_Static_assert(sizeof(ELEMENT_HEADER) == 60, "ELEMENT_HEADER");
CLIMB_AT(ELEMENT_HEADER, next_element, 0x28);
CLIMB_AT(ELEMENT_HEADER, image_flags, 0x30);
_Static_assert(sizeof(ELEMENT_STATIC_IMAGE) == 96, "ELEMENT_STATIC_IMAGE");
_Static_assert(sizeof(NONLINEARITY) == 24, "NONLINEARITY");
CLIMB_AT(ELEMENT_NEEDLE, nonlinearity, 0x70);
CLIMB_AT(ELEMENT_NEEDLE, nonlinearity_count, 0x74);
CLIMB_AT(ELEMENT_NEEDLE, update_callback, 0xe0);
_Static_assert(sizeof(ELEMENT_NEEDLE) == 236, "ELEMENT_NEEDLE");
CLIMB_AT(ELEMENT_STRING, string, 0xb8);
CLIMB_AT(ELEMENT_STRING, size_x, 0xc0);
CLIMB_AT(ELEMENT_STRING, text_color, 0xd0);
CLIMB_AT(ELEMENT_STRING, font_name, 0xf8);
CLIMB_AT(ELEMENT_STRING, text_flags, 0x124);
CLIMB_AT(ELEMENT_STRING, update_callback, 0x138);
_Static_assert(sizeof(ELEMENT_STRING) == 324, "ELEMENT_STRING");
CLIMB_AT(ELEMENT_ICON, switch_type, 0x5c);
CLIMB_AT(ELEMENT_ICON, icon_count, 0x70);
CLIMB_AT(ELEMENT_ICON, update_callback, 0x84);
_Static_assert(sizeof(ELEMENT_ICON) == 140, "ELEMENT_ICON");
CLIMB_AT(MOUSERECT, mouse_flags, 0x1c);
CLIMB_AT(MOUSERECT, mouse_function, 0x24);
_Static_assert(sizeof(MOUSERECT) == 44, "MOUSERECT");
CLIMB_AT(GAUGEHDR, elements_list, 0x08);
CLIMB_AT(GAUGEHDR, default_size_mm, 0x2c);
CLIMB_AT(GAUGEHDR, mouse_rect, 0x50);
CLIMB_AT(GAUGEHDR, gauge_callback, 0x54);
CLIMB_AT(MODULE_LINKAGE, ModuleVersion, 0x14);
CLIMB_AT(MODULE_LINKAGE, gauges, 0x18);
_Static_assert(sizeof(IMPORT_TABLE) == 16, "IMPORT_TABLE");
#undef CLIMB_AT
#endif

#endif
