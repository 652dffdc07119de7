// The standby magnetic compass, 180 x 180: a round compass card seen from
// above, turning behind a fixed aircraft outline.
//
// The card is a sprite whose texture turns about the mask's centre by the
// compass heading; the host turns a positive angle counter-clockwise, so the
// legend of the current heading comes to the top, ahead of the aircraft's
// nose. The background is entirely transparent: it only fixes the gauge's
// size and heads the chain. No gauge variables, no mouse action.
#include "../../frame/module_frame.h"
#include "../../frame/value_callbacks.h"

namespace {

constexpr UINT32 kCompassHeading = 83;

constinit FAILURE_RECORD background_failures[] = {{0, 0, 0}};
constinit FAILURE_RECORD card_failures[] = {{0, 0, 0}};

// The chain, root first: the card is the background's only child.
extern ELEMENT_SPRITE compass_card;

constinit ELEMENT_HEADER* background_children[] = {&compass_card.header, nullptr};
constinit ELEMENT_STATIC_IMAGE background = {
    .header = element_header(ELEMENT_TYPE_STATIC_IMAGE, 256, {0, 0}, {0, 0}, background_children, background_failures),
};

// The texture's centre sits on the mask's centre (90, 90); the card only turns.
constinit ELEMENT_SPRITE compass_card = {
    .header = element_header(ELEMENT_TYPE_SPRITE, 0x1100, {0, 0}, {90, 90}, nullptr, card_failures),
    .source_var_x = module_var(0),
    .scale_x = 0.0,
    .source_var_y = module_var(0),
    .scale_y = 0.0,
    .source_var_angle = module_var(kCompassHeading),
    .scale_angle = 1.0,
    .texture_scale_x = 1.0f,
    .texture_scale_y = 1.0f,
    .update_x_callback = pass_through_sprite_x,
    .update_y_callback = pass_through_sprite_y,
    .update_angle_callback = pass_through_sprite_angle,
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
