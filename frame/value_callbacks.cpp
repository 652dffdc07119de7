#include "value_callbacks.h"

#include <cstdio>
#include <limits>

FLOAT64 KESTRIN_CALL pass_through_icon(ELEMENT_ICON* element) { return element->source_var.var_value; }
FLOAT64 KESTRIN_CALL pass_through_needle(ELEMENT_NEEDLE* element) { return element->source_var.var_value; }
FLOAT64 KESTRIN_CALL pass_through_string(ELEMENT_STRING* element) { return element->source_var[0].var_value; }
FLOAT64 KESTRIN_CALL pass_through_slider_x(ELEMENT_SLIDER* element) { return element->source_var_x.var_value; }
FLOAT64 KESTRIN_CALL pass_through_slider_y(ELEMENT_SLIDER* element) { return element->source_var_y.var_value; }
FLOAT64 KESTRIN_CALL pass_through_moving_image_x(ELEMENT_MOVING_IMAGE* element) { return element->source_var_x.var_value; }
FLOAT64 KESTRIN_CALL pass_through_moving_image_y(ELEMENT_MOVING_IMAGE* element) { return element->source_var_y.var_value; }
FLOAT64 KESTRIN_CALL pass_through_sprite_x(ELEMENT_SPRITE* element) { return element->source_var_x.var_value; }
FLOAT64 KESTRIN_CALL pass_through_sprite_y(ELEMENT_SPRITE* element) { return element->source_var_y.var_value; }
FLOAT64 KESTRIN_CALL pass_through_sprite_angle(ELEMENT_SPRITE* element) { return element->source_var_angle.var_value; }

void apply_visibility_gate(ELEMENT_HEADER& element, const MODULE_VAR& gate) {
  if (gate.var_value == 1.0)
    element.image_flags &= ~IMAGE_HIDDEN;
  else
    element.image_flags |= IMAGE_HIDDEN;
}

FLOAT64 round_to_float32(FLOAT64 value) {
  // Beyond the FLOAT32 range the conversion itself is undefined in C++; give
  // what the processor's rounding gives: the largest FLOAT32 up to half a
  // unit past it, infinity beyond.
  constexpr FLOAT64 largest = std::numeric_limits<FLOAT32>::max();
  constexpr FLOAT64 half_unit = 0x1p103; // half the spacing of FLOAT32 values at the top of the range
  if (value > largest) return value < largest + half_unit ? largest : std::numeric_limits<FLOAT64>::infinity();
  if (value < -largest) return value > -largest - half_unit ? -largest : -std::numeric_limits<FLOAT64>::infinity();
  return static_cast<FLOAT64>(static_cast<FLOAT32>(value));
}

FLOAT64 format_value(ELEMENT_STRING* element, FLOAT64 value, const char* format) {
  const FLOAT64 rounded = round_to_float32(value);
  // A host that handed no buffer gets no text, rather than a write through null.
  if (element->string != nullptr) std::snprintf(element->string, STRING_CAPACITY, format, rounded);
  return rounded;
}

ELEMENT_HEADER* element_at_depth(ELEMENT_HEADER* start, UINT32 depth) {
  ELEMENT_HEADER* element = start;
  for (UINT32 step = 0; element != nullptr && step < depth; ++step)
    element = element->next_element != nullptr ? element->next_element[0] : nullptr;
  return element;
}

void set_image_flags(ELEMENT_HEADER* start, UINT32 depth, UINT32 bits) {
  if (ELEMENT_HEADER* element = element_at_depth(start, depth)) element->image_flags |= bits;
}

void clear_image_flags(ELEMENT_HEADER* start, UINT32 depth, UINT32 bits) {
  if (ELEMENT_HEADER* element = element_at_depth(start, depth)) element->image_flags &= ~bits;
}
