/* The climb gauge: a small vertical speed indicator, as a third party might
 * write one for the panel system's C gauge interface, in plain C on records of
 * its own (gauge_records.h).
 *
 * A 120 x 120 dial (bitmap 256) with a needle (257) on the vertical speed,
 * a table of four rows from 2000 feet a minute down to 2000 up; under it a
 * readout of the vertical speed in Arial and one of the pitch in Courier
 * New, with its degree sign; above them the beacon light (258 off, 259
 * on), which a click toggles with a key event and a click sound. The gauge
 * registers the named variable "climb_gauge_clicks", the clicks it has taken,
 * for other gauges to read.
 *
 * Built as CLIMB.gau for the simulator and as climb_gauge.so for the Linux
 * workbench, from this one file; the bitmaps are in its resource script. */
#include <stdio.h>

#include "gauge_records.h"

#if defined(_WIN32)
#define EXPORT /* by name, through climb_gauge.def */
__declspec(dllimport) int __stdcall PlaySoundA(const char* sound, void* module, unsigned long flags);
#else
#define EXPORT __attribute__((visibility("default")))
/* On Linux the workbench supplies PlaySoundA and records each call; weak, so
 * a program without one loads the module too (and no sound is played). */
extern int PlaySoundA(const char* sound, void* module, unsigned long flags) __attribute__((weak));
#endif

/* The click sound, from a file relative to the simulator's folder; played asynchronously. */
static void play_click(void) {
#if defined(_WIN32)
  PlaySoundA("sound\\CLICK.WAV", NULL, 0x20001 /* SND_FILENAME | SND_ASYNC */);
#else
  if (PlaySoundA) PlaySoundA("sound\\CLICK.WAV", NULL, 0x20001);
#endif
}

#ifndef CLIMB_GAUGE_VS_FORMAT
#define CLIMB_GAUGE_VS_FORMAT "%+.0f" /* a rebuild may say it otherwise */
#endif

enum {
  TOKEN_VERTICAL_SPEED = 65, /* feet a minute */
  TOKEN_PITCH = 78,          /* degrees */
  TOKEN_BEACON_LIGHTS = 368, /* 0 off, 1 on */
  EVENT_TOGGLE_BEACON_LIGHTS = 66239,
  NAMED_INT32 = 19,
  IMAGE_FLAGS = 0x83,
  LEFT_SINGLE = 0x20000000,
  CURSOR_HAND = 5,
  CURSOR_NONE = -1,
};

/* The panel services, each a slot of the table the host writes into
 * ImportTable: a service's byte offset on the 32-bit host divided by 4, so
 * the same index holds in the 64-bit workbench. */
enum {
  SLOT_TRIGGER_KEY_EVENT = 144 / 4,
  SLOT_REGISTER_VAR_BY_NAME = 148 / 4,
  SLOT_UNREGISTER_VAR_BY_NAME = 164 / 4,
};
typedef void (*PANEL_SERVICE)(void);
typedef void(GAUGE_CALL* TRIGGER_KEY_EVENT)(UINT32 event_id, UINT32 value);
typedef void(GAUGE_CALL* REGISTER_VAR_BY_NAME)(void* storage, UINT32 type, const char* name);
typedef void(GAUGE_CALL* UNREGISTER_VAR_BY_NAME)(const char* name);

EXPORT IMPORT_TABLE ImportTable = {{0x0F, NULL}, {0, NULL}};

static PANEL_SERVICE service(unsigned slot) { return ((PANEL_SERVICE*)ImportTable.panels.fnptr)[slot]; }

/* The one named variable the gauge owns, and its first-draw latch. */
static SINT32 clicks;
static SINT32 drawn_once;

static FAILURE_RECORD no_failures[] = {{0, 0, 0}};

/* --- The elements, root first ------------------------------------------- */

/* The needle holds at the ends of its dial. */
static FLOAT64 GAUGE_CALL vertical_speed(ELEMENT_NEEDLE* needle) {
  const FLOAT64 v = needle->source_var.var_value;
  return v > 2000 ? 2000 : v < -2000 ? -2000 : v;
}

/* Each readout formats its own variable into the host's buffer, rounded to FLOAT32 first. */
static FLOAT64 GAUGE_CALL vertical_speed_text(ELEMENT_STRING* s) {
  const FLOAT64 v = (float)s->source_var[0].var_value;
  snprintf(s->string, 64, CLIMB_GAUGE_VS_FORMAT, v);
  return v;
}

static FLOAT64 GAUGE_CALL pitch_text(ELEMENT_STRING* s) {
  const FLOAT64 v = (float)s->source_var[0].var_value;
  snprintf(s->string, 64, "%.1f\xb0", v); /* 0xB0: the degree sign of the host's code page, Windows-1252 */
  return v;
}

static FLOAT64 GAUGE_CALL beacon_picture(ELEMENT_ICON* icon) { return icon->source_var.var_value; }

static NONLINEARITY dial[] = {
    {{30, 90}, -2000, 0}, /* down and left */
    {{18, 60}, 0, 0},     /* level: left */
    {{30, 30}, 1000, 0},
    {{60, 18}, 2000, 0}, /* up */
};

static ELEMENT_NEEDLE needle = {
    .header = {.element_type = 1,
               .resource_id = 257,
               .position = {60, 60},
               .ofs = {4, 2},
               .failure_systems = no_failures,
               .image_flags = IMAGE_FLAGS},
    .source_var = {.id = TOKEN_VERTICAL_SPEED},
    .nonlinearity = dial,
    .nonlinearity_count = 4,
    .update_callback = vertical_speed,
};

static ELEMENT_STRING vertical_speed_readout = {
    .header = {.element_type = 2,
               .resource_id = -1,
               .position = {50, 64},
               .failure_systems = no_failures,
               .image_flags = IMAGE_FLAGS},
    .source_var = {{.id = TOKEN_VERTICAL_SPEED}},
    .size_x = 66,
    .size_y = 22,
    .text_color = 0xFFFFFF,
    .font_name = "Arial",
    .font_weight = 500,
    .font_charset = 1,
    .text_flags = 0x4240,
    .update_callback = vertical_speed_text,
};

static ELEMENT_STRING pitch_readout = {
    .header = {.element_type = 2,
               .resource_id = -1,
               .position = {56, 86},
               .failure_systems = no_failures,
               .image_flags = IMAGE_FLAGS},
    .source_var = {{.id = TOKEN_PITCH}},
    .size_x = 60,
    .size_y = 22,
    .text_color = 0x00FFFF, /* yellow: 0x00BBGGRR */
    .font_name = "Courier New",
    .font_weight = 500,
    .font_charset = 1,
    .text_flags = 0x4240,
    .update_callback = pitch_text,
};

static ELEMENT_ICON beacon = {
    .header = {.element_type = 4,
               .resource_id = 258,
               .position = {72, 36},
               .failure_systems = no_failures,
               .image_flags = IMAGE_FLAGS},
    .source_var = {.id = TOKEN_BEACON_LIGHTS},
    .switch_type = 3,
    .icon_count = 2, /* 258 at 0, 259 at 1 */
    .update_callback = beacon_picture,
};

static ELEMENT_HEADER* dial_children[] = {&needle.header, &vertical_speed_readout.header, &pitch_readout.header,
                                          &beacon.header, NULL};

static ELEMENT_STATIC_IMAGE face = {
    .header = {.element_type = 0,
               .resource_id = 256,
               .next_element = dial_children,
               .failure_systems = no_failures,
               .image_flags = IMAGE_FLAGS},
};

static ELEMENT_HEADER* root[] = {&face.header};

/* --- The mouse ------------------------------------------------------------ */

static SINT32 GAUGE_CALL click_beacon(PIXPOINT* point, UINT32 flags) {
  (void)point, (void)flags;
  ((TRIGGER_KEY_EVENT)service(SLOT_TRIGGER_KEY_EVENT))(EVENT_TOGGLE_BEACON_LIGHTS, 0);
  play_click();
  ++clicks;
  return 0;
}

static MOUSERECT mouse[] = {
    {.rect_type = 1, .cursor = CURSOR_NONE}, /* the whole gauge */
    {.rect_type = 2,
     .relative_box = {72, 36, 24, 16},
     .cursor = CURSOR_HAND,
     .mouse_flags = LEFT_SINGLE,
     .mouse_function = click_beacon},
    {.rect_type = 3, .cursor = CURSOR_NONE},
    {.rect_type = 0, .cursor = CURSOR_NONE},
};

/* --- The gauge -------------------------------------------------------------- */

static void GAUGE_CALL service_callback(GAUGEHDR* gauge, SINT32 service_id, UINT32 extra) {
  (void)gauge, (void)extra;
  switch (service_id) {
  case 2: /* pre-install: other gauges may bind the name from their pre-initialize on */
    ((REGISTER_VAR_BY_NAME)service(SLOT_REGISTER_VAR_BY_NAME))(&clicks, NAMED_INT32, "climb_gauge_clicks");
    break;
  case 10: /* pre-draw: the first one starts the gauge's state */
    if (!drawn_once) drawn_once = 1, clicks = 0;
    break;
  case 12: /* pre-kill */ ((UNREGISTER_VAR_BY_NAME)service(SLOT_UNREGISTER_VAR_BY_NAME))("climb_gauge_clicks"); break;
  }
}

static GAUGEHDR gauge = {
    .gauge_header_version = 800,
    .gauge_name = "CLIMB",
    .elements_list = root,
    .default_size_mm = 100,
    .mouse_rect = mouse,
    .gauge_callback = service_callback,
};

EXPORT MODULE_LINKAGE Linkage = {0x13, NULL, NULL, 0, 0, 0x800, {&gauge, NULL}};
