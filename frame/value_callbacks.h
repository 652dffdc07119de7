// The three shapes most update callbacks take, and the element helpers.
//
//   pass-through:    return the element's own variable for that axis, unchanged
//   visibility gate: show the element while a gauge variable is exactly 1.0
//   format callback: round to FLOAT32, print into the host's text buffer,
//                    return the rounded value
#pragma once

#include "gauge_records.h"

// The host's text buffers hold at least this many bytes; no text is written
// beyond it (the longest annunciation is 205 characters and its terminator).
constexpr unsigned STRING_CAPACITY = 206;

FLOAT64 KESTRIN_CALL pass_through_icon(ELEMENT_ICON* element);
FLOAT64 KESTRIN_CALL pass_through_needle(ELEMENT_NEEDLE* element);
FLOAT64 KESTRIN_CALL pass_through_string(ELEMENT_STRING* element);
FLOAT64 KESTRIN_CALL pass_through_slider_x(ELEMENT_SLIDER* element);
FLOAT64 KESTRIN_CALL pass_through_slider_y(ELEMENT_SLIDER* element);
FLOAT64 KESTRIN_CALL pass_through_moving_image_x(ELEMENT_MOVING_IMAGE* element);
FLOAT64 KESTRIN_CALL pass_through_moving_image_y(ELEMENT_MOVING_IMAGE* element);
FLOAT64 KESTRIN_CALL pass_through_sprite_x(ELEMENT_SPRITE* element);
FLOAT64 KESTRIN_CALL pass_through_sprite_y(ELEMENT_SPRITE* element);
FLOAT64 KESTRIN_CALL pass_through_sprite_angle(ELEMENT_SPRITE* element);

// Clears the hidden bit when the gate variable is exactly 1.0; sets it
// otherwise, NaN included.
void apply_visibility_gate(ELEMENT_HEADER& element, const MODULE_VAR& gate);

FLOAT64 round_to_float32(FLOAT64 value);

// Formats value, rounded to FLOAT32, into the element's buffer; returns the rounded value.
FLOAT64 format_value(ELEMENT_STRING* element, FLOAT64 value, const char* format);

// The format callback on the element's first variable.
inline FLOAT64 format_source(ELEMENT_STRING* element, const char* format) {
  return format_value(element, element->source_var[0].var_value, format);
}

// Element helpers: depth 0 is the start element; each step follows the first child.
ELEMENT_HEADER* element_at_depth(ELEMENT_HEADER* start, UINT32 depth);
void set_image_flags(ELEMENT_HEADER* start, UINT32 depth, UINT32 bits);
void clear_image_flags(ELEMENT_HEADER* start, UINT32 depth, UINT32 bits);
