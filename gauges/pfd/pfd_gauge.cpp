// The primary flight display, 331 x 396: an attitude sphere behind a square
// window with the roll scale and aircraft symbol over it, a compass rose with
// course arrow, deviation bar, heading bug and bearing pointer in the lower
// half, the speed tape on the left, the altitude tape with its two digit
// drums on the right, the glide-slope diamond between them, a vertical speed
// needle in the lower right corner, and the readouts and autopilot
// annunciations as text.
//
// The gauge only reads the simulation: no mouse areas, no key events, no
// sounds. Everything that moves is an element of one chain of 27, drawn from
// the background up to the bearing pointer; the host shifts and turns each
// picture by its values and scales, and the callbacks below only pass values
// through, wrap bearings, cut the altitude into drum digits, clamp the
// vertical speed and print the readouts.
#include <cmath>

#include "../../frame/module_frame.h"
#include "../../frame/value_callbacks.h"

namespace {

// The gauge variable table, refreshed in this order at every pre-update.
// Eight records are refreshed and read by nothing; token 0 is no variable.
enum GaugeVar : unsigned {
  airspeed,
  altitude,
  selected_course,
  heading,
  altitude_hold,
  speed_hold,
  mach_hold,
  glide_slope_valid,
  selected_heading,
  heading_mode,
  nav_mode,
  unread_104,
  unread_112,
  autopilot_engaged,
  autothrottle,
  no_variable,
  vertical_speed,
  unread_556,
  unread_829,
  unread_2,
  gauge_var_count,
};

// clang-format off
constinit MODULE_VAR gauge_vars[] = {
  module_var(61),   // airspeed; the speed tape carries its own record
  module_var(74),   // altitude; the tape and both drums carry their own records
  module_var(854),  // selected course: course arrow and deviation bar
  module_var(81),   // heading: course arrow, deviation bar and heading bug
  module_var(108),  // altitude-hold flag: gates both altitude-hold readouts
  module_var(115),  // speed-hold flag: gates the selected speed
  module_var(117),  // Mach-hold flag: gates the selected Mach
  module_var(44),   // glide-slope valid flag: gates the diamond
  module_var(107),  // selected heading: heading bug
  module_var(106),  // heading-mode flag: HDG
  module_var(105),  // NAV-mode flag: NAV
  module_var(104),
  module_var(112),
  module_var(103),  // autopilot engaged: AP
  module_var(123),  // autothrottle: A/THR
  module_var(0),
  module_var(65),   // vertical speed, feet per minute: the readout beside the needle
  module_var(556),
  module_var(829),
  module_var(2),
};
// clang-format on
static_assert(sizeof gauge_vars / sizeof gauge_vars[0] == gauge_var_count);

FLOAT64 gauge_value(GaugeVar var) { return gauge_vars[var].var_value; }

// --- Attitude and heading ---------------------------------------------------

// The target's angle clockwise from the heading, wrapped once and only from
// above: a target just left of the heading comes out slightly negative.
FLOAT64 bearing_difference(FLOAT64 target, FLOAT64 heading_value) {
  FLOAT64 d = (target + 360.0) - heading_value;
  if (d > 359.0) d = d - 360.0;
  return d;
}

FLOAT64 KESTRIN_CALL course_less_heading(ELEMENT_SPRITE*) {
  return bearing_difference(gauge_value(selected_course), gauge_value(heading));
}

FLOAT64 KESTRIN_CALL selected_heading_less_heading(ELEMENT_SPRITE*) {
  return bearing_difference(gauge_value(selected_heading), gauge_value(heading));
}

// --- Tapes, drums, glide slope, vertical speed --------------------------------

// The hundreds tape shows the last three digits of the altitude, fraction included.
FLOAT64 KESTRIN_CALL altitude_modulo(ELEMENT_MOVING_IMAGE* tape) { return std::fmod(tape->source_var_y.var_value, 1000.0); }

// A drum shows the whole count of its place value, so it steps, never rolls.
FLOAT64 drum_digit(FLOAT64 altitude_value, FLOAT64 place) {
  const FLOAT64 r = std::fmod(altitude_value, place);
  const FLOAT64 q = (altitude_value - r) / place;
  return std::fmod(q, 10.0);
}

FLOAT64 KESTRIN_CALL ten_thousands_digit(ELEMENT_MOVING_IMAGE* drum) {
  return drum_digit(drum->source_var_y.var_value, 10000.0);
}

FLOAT64 KESTRIN_CALL thousands_digit(ELEMENT_MOVING_IMAGE* drum) { return drum_digit(drum->source_var_y.var_value, 1000.0); }

// Both axes gate, so the diamond's hidden bit follows the flag at every update.
FLOAT64 KESTRIN_CALL glide_slope_x(ELEMENT_SLIDER* diamond) {
  apply_visibility_gate(diamond->header, gauge_vars[glide_slope_valid]);
  return pass_through_slider_x(diamond);
}

FLOAT64 KESTRIN_CALL glide_slope_y(ELEMENT_SLIDER* diamond) {
  apply_visibility_gate(diamond->header, gauge_vars[glide_slope_valid]);
  return pass_through_slider_y(diamond);
}

// Held at the ends of the needle's table; NaN passes as it is.
FLOAT64 KESTRIN_CALL vertical_speed_clamp(ELEMENT_NEEDLE* pointer) {
  const FLOAT64 v = pointer->source_var.var_value;
  if (v > 4000.0) return 4000.0;
  if (v < -4000.0) return -4000.0;
  return v;
}

// --- Readouts and annunciations -----------------------------------------------

// A gated readout still prints while hidden, so it shows its current value
// from the first update at which its flag is 1.0.
FLOAT64 gated_text(ELEMENT_STRING* readout, GaugeVar gate, const char* format) {
  apply_visibility_gate(readout->header, gauge_vars[gate]);
  return format_source(readout, format);
}

// The annunciations print 0.0 in a field 200 wide: the label stays in the
// box and the 0 lands far beyond its right edge.
FLOAT64 KESTRIN_CALL selected_altitude_text(ELEMENT_STRING* s) { return gated_text(s, altitude_hold, "%05.0f"); }
FLOAT64 KESTRIN_CALL selected_speed_text(ELEMENT_STRING* s) { return gated_text(s, speed_hold, "%03.0f"); }
FLOAT64 KESTRIN_CALL selected_mach_text(ELEMENT_STRING* s) { return gated_text(s, mach_hold, "%04.2f"); }
FLOAT64 KESTRIN_CALL barometric_text(ELEMENT_STRING* s) { return format_source(s, "%.2f in"); }
FLOAT64 KESTRIN_CALL hdg_annunciation(ELEMENT_STRING* s) { return gated_text(s, heading_mode, "HDG%200.0f"); }
FLOAT64 KESTRIN_CALL nav_annunciation(ELEMENT_STRING* s) { return gated_text(s, nav_mode, "NAV%200.0f"); }
FLOAT64 KESTRIN_CALL ap_annunciation(ELEMENT_STRING* s) { return gated_text(s, autopilot_engaged, "AP%200.0f"); }
FLOAT64 KESTRIN_CALL athr_annunciation(ELEMENT_STRING* s) { return gated_text(s, autothrottle, "A/THR%200.0f"); }
FLOAT64 KESTRIN_CALL course_text(ELEMENT_STRING* s) { return format_source(s, "CRS %.0f"); }
FLOAT64 KESTRIN_CALL distance_text(ELEMENT_STRING* s) { return format_source(s, "%.1f NM"); }
FLOAT64 KESTRIN_CALL selected_heading_text(ELEMENT_STRING* s) { return format_source(s, "HDG %.0f"); }
FLOAT64 KESTRIN_CALL second_altitude_text(ELEMENT_STRING* s) { return gated_text(s, altitude_hold, "%05.0f"); }

// Thousands of feet per minute, scaled to the needle's scale labels; read
// from the gauge variable table, the element has no variable of its own.
FLOAT64 KESTRIN_CALL vertical_speed_text(ELEMENT_STRING* s) {
  return format_value(s, (gauge_value(vertical_speed) / 1000.0) * 0.8, "%.1f");
}

// --- The chain ------------------------------------------------------------------

// Every element has its own empty failure list and, as its one child, the
// element of the next chain number; the bearing pointer, last, has none.
constexpr int chain_length = 27;
extern ELEMENT_HEADER* children[chain_length - 1][2];
constinit FAILURE_RECORD failures[chain_length][1] = {};

constexpr ELEMENT_HEADER header(int number, UINT32 kind, SINT32 resource_id, PIXPOINT position, PIXPOINT ofs) {
  return element_header(kind, resource_id, position, ofs, number < chain_length ? children[number - 1] : nullptr,
                        failures[number - 1]);
}

// One axis of a sprite: its token and the pixels (or degrees) per unit.
struct Axis {
  UINT32 token;
  FLOAT64 scale;
};
constexpr Axis none = {0, 0.0};
constexpr Axis pitch = {78, 2.675};
constexpr Axis bank = {80, -1.0};
constexpr Axis heading_angle = {81, 1.0};
constexpr Axis lateral_deviation = {40, -0.338582677165354}; // 43 pixels for a deviation of 127
constexpr Axis relative_bearing = {59, -1.0};
// An angle the callback computes; the record carries no variable.
constexpr Axis callback_angle = {0, -1.0};

// Every sprite sits at (0, 0) with its mask; centre is where the texture's
// centre lies and turns. Only the angle callback differs between them.
constexpr ELEMENT_SPRITE sprite(int number, SINT32 texture, PIXPOINT centre, FLOAT32 texture_scale, Axis x, Axis y, Axis angle,
                                SPRITE_UPDATE_CALLBACK angle_callback) {
  return ELEMENT_SPRITE{
      .header = header(number, ELEMENT_TYPE_SPRITE, texture, {0, 0}, centre),
      .source_var_x = module_var(x.token),
      .scale_x = x.scale,
      .source_var_y = module_var(y.token),
      .scale_y = y.scale,
      .source_var_angle = module_var(angle.token),
      .scale_angle = angle.scale,
      .texture_scale_x = texture_scale,
      .texture_scale_y = texture_scale,
      .update_x_callback = pass_through_sprite_x,
      .update_y_callback = pass_through_sprite_y,
      .update_angle_callback = angle_callback,
  };
}

// The tapes and drums move on y only; the larger value is at the top.
constexpr ELEMENT_MOVING_IMAGE moving_image(int number, SINT32 picture, PIXPOINT position, UINT32 token, FLOAT64 start_y,
                                            FLOAT64 end_y, MOVING_IMAGE_UPDATE_CALLBACK y_callback) {
  return ELEMENT_MOVING_IMAGE{
      .header = header(number, ELEMENT_TYPE_MOVING_IMAGE, picture, position, {0, 0}),
      .source_var_x = module_var(0),
      .start_x = 0.0,
      .end_x = 0.0,
      .source_var_y = module_var(token),
      .start_y = start_y,
      .end_y = end_y,
      .update_x_callback = pass_through_moving_image_x,
      .update_y_callback = y_callback,
  };
}

template <UINT32 row_count>
constexpr ELEMENT_NEEDLE needle(int number, SINT32 bitmap, PIXPOINT position, PIXPOINT pivot, UINT32 token,
                                NONLINEARITY (&rows)[row_count], NEEDLE_UPDATE_CALLBACK callback) {
  return ELEMENT_NEEDLE{
      .header = header(number, ELEMENT_TYPE_NEEDLE, bitmap, position, pivot),
      .source_var = module_var(token),
      .nonlinearity = rows,
      .nonlinearity_count = row_count,
      .update_callback = callback,
  };
}

constexpr UINT32 white = 0xFFFFFF;
constexpr UINT32 green = 0x00FF00;
constexpr UINT32 yellow = 0x00FFFF;
constexpr UINT32 pale_yellow = 0x80FFFF;
constexpr UINT32 orange = 0x4080FF;

// Every text box runs from its position to x 333, two pixels past the gauge's
// right edge; the text is Arial 500 drawn without a background.
constexpr ELEMENT_STRING text(int number, PIXPOINT position, SINT32 size_x, SINT32 size_y, UINT32 token, UINT32 colour,
                              UINT32 highlight, STRING_UPDATE_CALLBACK callback) {
  return ELEMENT_STRING{
      .header = header(number, ELEMENT_TYPE_STRING, -1, position, {0, 0}),
      .source_var = {module_var(token), module_var(0), module_var(0)},
      .size_x = size_x,
      .size_y = size_y,
      .text_color = colour,
      .highlight_color = highlight,
      .font_name = "Arial",
      .font_weight = 500,
      .font_charset = 1,
      .font_reserved = 0,
      .text_flags = 0x4240,
      .update_callback = callback,
  };
}

// Roll pointer: the values fall from 60 (up and left) to -60 (up and right).
constinit NONLINEARITY roll_rows[] = {
    {.pt = {87, 100}, .value = 60.0},
    {.pt = {154, 62}, .value = 0.0},
    {.pt = {222, 99}, .value = -60.0},
};

// Vertical speed needle: from down (descent) over left (level) to up (climb).
constinit NONLINEARITY vertical_speed_rows[] = {
    {.pt = {315, 378}, .value = -4000.0}, {.pt = {299, 370}, .value = -2000.0}, {.pt = {289, 367}, .value = -1000.0},
    {.pt = {269, 331}, .value = 0.0},     {.pt = {284, 297}, .value = 1000.0},  {.pt = {297, 292}, .value = 2000.0},
    {.pt = {315, 293}, .value = 4000.0},
};

// clang-format off
constinit ELEMENT_STATIC_IMAGE background = {.header = header(1, ELEMENT_TYPE_STATIC_IMAGE, 256, {0, 0}, {0, 0})};

//                                               #  texture  centre      scale  x          y      angle           angle callback
constinit ELEMENT_SPRITE attitude_sphere = sprite(2, 12288, {153, 137}, 0.65f, none,      pitch, bank,           pass_through_sprite_angle);
constinit ELEMENT_SPRITE compass_rose    = sprite(3,  4608, {153, 345}, 1.0f,  none,      none,  heading_angle,  pass_through_sprite_angle);

//                                             #  bitmap  position    pivot    token  rows
constinit ELEMENT_NEEDLE roll_pointer = needle(4, 5120,   {153, 137}, {1, 10}, 80,    roll_rows, pass_through_needle);

//                                                          #  picture  position    token  start_y  end_y  y callback
constinit ELEMENT_MOVING_IMAGE speed_tape    = moving_image(5, 12800,   {7, 47},    61,    345.0,   0.0,   pass_through_moving_image_y);
constinit ELEMENT_MOVING_IMAGE altitude_tape = moving_image(6,  5632,   {267, 47},  74,    999.0,   0.0,   altitude_modulo);

constinit ELEMENT_SPRITE course_arrow  = sprite(7, 5888, {153, 345}, 1.0f, none,              none, callback_angle, course_less_heading);
constinit ELEMENT_SPRITE deviation_bar = sprite(8, 6144, {153, 345}, 1.0f, lateral_deviation, none, callback_angle, course_less_heading);

constinit ELEMENT_MOVING_IMAGE ten_thousands_drum = moving_image(9,  8192, {244, 116}, 74, 9.9, 0.0, ten_thousands_digit);
constinit ELEMENT_MOVING_IMAGE thousands_drum     = moving_image(10, 8704, {256, 116}, 74, 9.9, 0.0, thousands_digit);

//                                                 #   position    size_x size_y token  colour  highlight
constinit ELEMENT_STRING selected_altitude  = text(11, {254, 1},   79,    26,    109,   white,  pale_yellow, selected_altitude_text);
constinit ELEMENT_STRING selected_speed     = text(12, {8, 24},    325,   24,    116,   white,  pale_yellow, selected_speed_text);
constinit ELEMENT_STRING selected_mach      = text(13, {8, 24},    325,   24,    118,   white,  orange,      selected_mach_text);
constinit ELEMENT_STRING barometric_setting = text(14, {252, 230}, 81,    24,    76,    white,  yellow,      barometric_text);

// 86 pixels for a deviation of 127, where the outer marks stand 86.5 pixels out.
constinit ELEMENT_SLIDER glide_slope_pointer = {
    .header = header(15, ELEMENT_TYPE_SLIDER, 9216, {247, 124}, {0, 0}),
    .source_var_x = module_var(0),  .scale_x = 0.0,
    .source_var_y = module_var(41), .scale_y = 0.677165354330709,
    .update_x_callback = glide_slope_x,
    .update_y_callback = glide_slope_y,
};

constinit ELEMENT_SPRITE heading_bug = sprite(16, 10240, {153, 345}, 1.0f, none, none, callback_angle, selected_heading_less_heading);

//                                                       #   position    size_x size_y token  colour  highlight
constinit ELEMENT_STRING hdg_annunciation_text    = text(17, {62, 4},    271,   22,    0,     white,  pale_yellow, hdg_annunciation);
constinit ELEMENT_STRING nav_annunciation_text    = text(18, {62, 24},   271,   22,    0,     white,  pale_yellow, nav_annunciation);
constinit ELEMENT_STRING ap_annunciation_text     = text(19, {200, 4},   133,   22,    0,     white,  pale_yellow, ap_annunciation);
constinit ELEMENT_STRING athr_annunciation_text   = text(20, {200, 24},  133,   22,    0,     white,  pale_yellow, athr_annunciation);
constinit ELEMENT_STRING course_readout           = text(21, {8, 235},   325,   22,    854,   white,  yellow,      course_text);
constinit ELEMENT_STRING distance_readout         = text(22, {8, 254},   325,   22,    35,    white,  yellow,      distance_text);
constinit ELEMENT_STRING selected_heading_readout = text(23, {252, 250}, 81,    22,    107,   white,  yellow,      selected_heading_text);
constinit ELEMENT_STRING second_altitude_readout  = text(24, {254, 24},  79,    24,    120,   white,  pale_yellow, second_altitude_text);

constinit ELEMENT_NEEDLE vertical_speed_needle = needle(25, 9728, {311, 331}, {1, 6}, 65, vertical_speed_rows, vertical_speed_clamp);

constinit ELEMENT_STRING vertical_speed_readout = text(26, {295, 322}, 38, 22, 0, green, yellow, vertical_speed_text);

constinit ELEMENT_SPRITE bearing_pointer = sprite(27, 13312, {153, 345}, 1.0f, none, none, relative_bearing, pass_through_sprite_angle);

// The chain from the background up: row n - 1 holds the one child of element n.
constinit ELEMENT_HEADER* children[chain_length - 1][2] = {
    {&attitude_sphere.header, nullptr},          //  2
    {&compass_rose.header, nullptr},             //  3
    {&roll_pointer.header, nullptr},             //  4
    {&speed_tape.header, nullptr},               //  5
    {&altitude_tape.header, nullptr},            //  6
    {&course_arrow.header, nullptr},             //  7
    {&deviation_bar.header, nullptr},            //  8
    {&ten_thousands_drum.header, nullptr},       //  9
    {&thousands_drum.header, nullptr},           // 10
    {&selected_altitude.header, nullptr},        // 11
    {&selected_speed.header, nullptr},           // 12
    {&selected_mach.header, nullptr},            // 13
    {&barometric_setting.header, nullptr},       // 14
    {&glide_slope_pointer.header, nullptr},      // 15
    {&heading_bug.header, nullptr},              // 16
    {&hdg_annunciation_text.header, nullptr},    // 17
    {&nav_annunciation_text.header, nullptr},    // 18
    {&ap_annunciation_text.header, nullptr},     // 19
    {&athr_annunciation_text.header, nullptr},   // 20
    {&course_readout.header, nullptr},           // 21
    {&distance_readout.header, nullptr},         // 22
    {&selected_heading_readout.header, nullptr}, // 23
    {&second_altitude_readout.header, nullptr},  // 24
    {&vertical_speed_needle.header, nullptr},    // 25
    {&vertical_speed_readout.header, nullptr},   // 26
    {&bearing_pointer.header, nullptr},          // 27
};
// clang-format on

constinit ELEMENT_HEADER* elements_list[] = {&background.header};

// Nothing in the gauge is clickable: a parent with no children.
constinit MOUSERECT mouse_rects[] = {
    mouse_parent(),
    mouse_end_parent(),
    mouse_end_list(),
};

} // namespace

constinit GAUGEHDR gauge_header = gauge_header_of("kestrin", elements_list, mouse_rects);

constinit GaugeFrame gauge_frame = {
    .gauge_vars = gauge_vars,
    .gauge_var_count = gauge_var_count,
    // Nothing beyond the frame: the gauge registers nothing and resets nothing.
    .hooks = {.pre_install = nullptr,
              .pre_initialize = nullptr,
              .pre_update = nullptr,
              .first_draw_reset = nullptr,
              .pre_kill = nullptr},
};
