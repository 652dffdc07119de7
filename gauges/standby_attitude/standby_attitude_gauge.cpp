// The standby attitude indicator, 170 x 170: an attitude sphere seen through
// a round window, a roll pointer along the roll scale and a slip ball in its
// glass tube.
//
// Everything moves by the element rules alone: the sphere's texture shifts
// down 1.26 pixels per unit of pitch and turns by minus the bank, behind the
// mask's fixed ring, roll scale and orange aircraft symbol; the roll pointer
// turns about the window's centre to the bank; the ball slides 26.5 pixels
// per 127 units of slip. The callbacks pass each variable through, so the
// gauge variable table is empty and the gauge never calls the host.
#include "../../frame/module_frame.h"
#include "../../frame/value_callbacks.h"

namespace {

constexpr UINT32 kSlip = 69;
constexpr UINT32 kPitch = 78;
constexpr UINT32 kBank = 80;

// clang-format off
// Seen from (85, 85): about 62 degrees left of straight up, 1.5 right of it, 63 right.
// Positive banks put the pointer on the left half of the scale.
constinit NONLINEARITY roll_pointer_rows[] = {
  //  x    y    value
  {{ 51, 67},   60.0},
  {{ 86, 46},    0.0},
  {{122, 66},  -60.0},
};
// clang-format on

constinit FAILURE_RECORD background_failures[] = {{0, 0, 0}};
constinit FAILURE_RECORD sphere_failures[] = {{0, 0, 0}};
constinit FAILURE_RECORD pointer_failures[] = {{0, 0, 0}};
constinit FAILURE_RECORD ball_failures[] = {{0, 0, 0}};

// The chain, root first; each element is the only child of the one above it.
extern ELEMENT_SPRITE attitude_sphere;
extern ELEMENT_NEEDLE roll_pointer;
extern ELEMENT_SLIDER slip_ball;

constinit ELEMENT_HEADER* background_children[] = {&attitude_sphere.header, nullptr};
constinit ELEMENT_STATIC_IMAGE background = {
    .header = element_header(ELEMENT_TYPE_STATIC_IMAGE, 256, {0, 0}, {0, 0}, background_children, background_failures),
};

// The texture's centre sits on the mask's centre (85, 85).
constinit ELEMENT_HEADER* sphere_children[] = {&roll_pointer.header, nullptr};
constinit ELEMENT_SPRITE attitude_sphere = {
    .header = element_header(ELEMENT_TYPE_SPRITE, 0x1600, {0, 0}, {85, 85}, sphere_children, sphere_failures),
    .source_var_x = module_var(0),
    .scale_x = 0.0,
    .source_var_y = module_var(kPitch),
    .scale_y = 1.26,
    .source_var_angle = module_var(kBank),
    .scale_angle = -1.0,
    .texture_scale_x = 1.0f,
    .texture_scale_y = 1.0f,
    .update_x_callback = pass_through_sprite_x,
    .update_y_callback = pass_through_sprite_y,
    .update_angle_callback = pass_through_sprite_angle,
};

// The pointer's pivot (4, 5) sits on the window's centre (85, 85).
constinit ELEMENT_HEADER* pointer_children[] = {&slip_ball.header, nullptr};
constinit ELEMENT_NEEDLE roll_pointer = {
    .header = element_header(ELEMENT_TYPE_NEEDLE, 0x1400, {85, 85}, {4, 5}, pointer_children, pointer_failures),
    .source_var = module_var(kBank),
    .nonlinearity = roll_pointer_rows,
    .nonlinearity_count = 3,
    .update_callback = pass_through_needle,
};

// 26.5 / 127 pixels per unit of slip; the ball never moves vertically.
constinit ELEMENT_SLIDER slip_ball = {
    .header = element_header(ELEMENT_TYPE_SLIDER, 0x1500, {80, 132}, {0, 0}, nullptr, ball_failures),
    .source_var_x = module_var(kSlip),
    .scale_x = 0.208661417322835,
    .source_var_y = module_var(0),
    .scale_y = 0.0,
    .update_x_callback = pass_through_slider_x,
    .update_y_callback = pass_through_slider_y,
};

constinit ELEMENT_HEADER* elements_list[] = {&background.header};

// Nothing on the gauge reacts to the mouse.
constinit MOUSERECT mouse_rects[] = {
    mouse_parent(),
    mouse_end_parent(),
    mouse_end_list(),
};

} // namespace

constinit GAUGEHDR gauge_header = gauge_header_of("KESTRIN", elements_list, mouse_rects);

constinit GaugeFrame gauge_frame = {
    .gauge_vars = nullptr,
    .gauge_var_count = 0,
    .hooks = {},
};
