// The combination standby instrument, 190 x 190: an altimeter over an
// airspeed tape, with two hot spots in the lower-left corner that step the
// barometric setting.
//
// The altimeter pointer goes once round its 0-to-9 dial per 1000 units of
// altitude; a five-digit readout sits in the window at the top of the dial
// and the barometric setting is printed twice, in millibars and in inches of
// mercury. Below, the airspeed tape slides behind its window over the fixed
// IAS pointer. Every element reads its own variable; the gauge variable table
// holds the altitude only because the host expects it refreshed at pre-update.
// A click sends the host's barometric event and nothing else: the new setting
// comes back through tokens 75 and 76 at a later update.
#include <cmath>

#include "../../frame/module_frame.h"
#include "../../frame/value_callbacks.h"

namespace {

constexpr UINT32 kAltitude = 74;
constexpr UINT32 kBaroMillibars = 75;
constexpr UINT32 kBaroInches = 76;
constexpr UINT32 kAirspeed = 61;

constexpr UINT32 kBaroUp = 65883;
constexpr UINT32 kBaroDown = 65884;

// The pointer shows the altitude within its thousand. The remainder keeps the
// altitude's sign: a negative altitude gives a value below the table's first
// row, where what the pointer shows is the host's needle rule.
FLOAT64 KESTRIN_CALL altitude_within_thousand(ELEMENT_NEEDLE* pointer) {
  return std::fmod(pointer->source_var.var_value, 1000.0);
}

FLOAT64 KESTRIN_CALL altitude_text(ELEMENT_STRING* readout) { return format_source(readout, "%05.0f"); }
FLOAT64 KESTRIN_CALL millibar_text(ELEMENT_STRING* readout) { return format_source(readout, "%04.0f"); }
FLOAT64 KESTRIN_CALL inch_text(ELEMENT_STRING* readout) { return format_source(readout, "%.2f"); }

SINT32 KESTRIN_CALL baro_down(PIXPOINT*, UINT32) {
  trigger_key_event(kBaroDown, 0);
  return 0;
}

SINT32 KESTRIN_CALL baro_up(PIXPOINT*, UINT32) {
  trigger_key_event(kBaroUp, 0);
  return 0;
}

// A readout: white Arial text from its position to two pixels past the gauge's right edge.
constexpr ELEMENT_STRING readout(PIXPOINT position, UINT32 token, SINT32 size_x, SINT32 size_y, UINT32 highlight_color,
                                 STRING_UPDATE_CALLBACK callback, ELEMENT_HEADER** next, FAILURE_RECORD* failures) {
  return ELEMENT_STRING{
      .header = element_header(ELEMENT_TYPE_STRING, -1, position, {0, 0}, next, failures),
      .source_var = {module_var(token), module_var(0), module_var(0)},
      .size_x = size_x,
      .size_y = size_y,
      .text_color = 0xFFFFFF,
      .highlight_color = highlight_color,
      .font_name = "Arial",
      .font_weight = 500,
      .font_charset = 1,
      .font_reserved = 0,
      .text_flags = 0x4240,
      .update_callback = callback,
  };
}

// clang-format off
// Seen from the dial's centre (97, 60): about 0, 145, 214, 289 and 359 degrees clockwise from straight up.
constinit NONLINEARITY altitude_pointer_rows[] = {
  //  x    y     value
  {{ 97,   8},     0.0},
  {{129, 106},   400.0},
  {{ 66, 106},   600.0},
  {{ 46,  42},   800.0},
  {{ 96,   5},   999.0},
};
// clang-format on

constinit FAILURE_RECORD background_failures[] = {{0, 0, 0}};
constinit FAILURE_RECORD tape_failures[] = {{0, 0, 0}};
constinit FAILURE_RECORD pointer_failures[] = {{0, 0, 0}};
constinit FAILURE_RECORD altitude_failures[] = {{0, 0, 0}};
constinit FAILURE_RECORD millibar_failures[] = {{0, 0, 0}};
constinit FAILURE_RECORD inch_failures[] = {{0, 0, 0}};

// The chain, root first; each element is the only child of the one above it,
// so the readouts are drawn over the pointer.
extern ELEMENT_MOVING_IMAGE airspeed_tape;
extern ELEMENT_NEEDLE altitude_pointer;
extern ELEMENT_STRING altitude_readout;
extern ELEMENT_STRING millibar_readout;
extern ELEMENT_STRING inch_readout;

constinit ELEMENT_HEADER* background_children[] = {&airspeed_tape.header, nullptr};
constinit ELEMENT_STATIC_IMAGE background = {
    .header = element_header(ELEMENT_TYPE_STATIC_IMAGE, 256, {0, 0}, {0, 0}, background_children, background_failures),
};

// 0 puts the tape's left edge at the window's left edge, 470 its right edge at the window's right edge.
constinit ELEMENT_HEADER* tape_children[] = {&altitude_pointer.header, nullptr};
constinit ELEMENT_MOVING_IMAGE airspeed_tape = {
    .header = element_header(ELEMENT_TYPE_MOVING_IMAGE, 0x1200, {36, 126}, {0, 0}, tape_children, tape_failures),
    .source_var_x = module_var(kAirspeed),
    .start_x = 0.0,
    .end_x = 470.0,
    .source_var_y = module_var(0),
    .start_y = 0.0,
    .end_y = 0.0,
    .update_x_callback = pass_through_moving_image_x,
    .update_y_callback = pass_through_moving_image_y,
};

// The pointer's pivot (5, 6) sits on the dial's centre (97, 60).
constinit ELEMENT_HEADER* pointer_children[] = {&altitude_readout.header, nullptr};
constinit ELEMENT_NEEDLE altitude_pointer = {
    .header = element_header(ELEMENT_TYPE_NEEDLE, 0x1400, {97, 60}, {5, 6}, pointer_children, pointer_failures),
    .source_var = module_var(kAltitude),
    .nonlinearity = altitude_pointer_rows,
    .nonlinearity_count = 5,
    .update_callback = altitude_within_thousand,
};

constinit ELEMENT_HEADER* altitude_children[] = {&millibar_readout.header, nullptr};
constinit ELEMENT_HEADER* millibar_children[] = {&inch_readout.header, nullptr};

// clang-format off
//          position    token           size_x size_y highlight callback       children           failures
constinit ELEMENT_STRING altitude_readout =
    readout({ 72,  32}, kAltitude,      120,   26,    0x00FFFF, altitude_text, altitude_children, altitude_failures);
constinit ELEMENT_STRING millibar_readout =
    readout({  6, 101}, kBaroMillibars, 186,   22,    0x00FFFF, millibar_text, millibar_children, millibar_failures);
constinit ELEMENT_STRING inch_readout =
    readout({143, 101}, kBaroInches,     49,   22,    0x80FFFF, inch_text,     nullptr,           inch_failures);
// clang-format on

constinit ELEMENT_HEADER* elements_list[] = {&background.header};

// Both hot spots lie in the transparent corner outside the round face, with
// a two-pixel gap between them (x 14 and 15) where a click does nothing.
constinit MOUSERECT mouse_rects[] = {
    mouse_parent(),
    mouse_child({0, 165, 14, 23}, CURSOR_DOWNARROW, baro_down),
    mouse_child({16, 164, 17, 23}, CURSOR_UPARROW, baro_up),
    mouse_end_parent(),
    mouse_end_list(),
};

constinit MODULE_VAR gauge_vars[] = {module_var(kAltitude)};

} // namespace

constinit GAUGEHDR gauge_header = gauge_header_of("kestrin", elements_list, mouse_rects);

constinit GaugeFrame gauge_frame = {
    .gauge_vars = gauge_vars,
    .gauge_var_count = 1,
    .hooks = {},
};
