// The stall caution light, 60 x 60: a square light with CAUTION over STALL
// on its face.
//
// The background shows the light unlit; over its face lies an icon whose
// first picture, 4352, is the face lit. The icon shows token 67 as it is:
// value 0 selects picture 4352 and value 1 selects 4353, which the module
// does not carry, so what a stall looks like is the host's picture rule.
// No gauge variables, no mouse action, no key event, no sound.
#include "../../frame/module_frame.h"
#include "../../frame/value_callbacks.h"

namespace {

constexpr UINT32 kStallWarning = 67;

constinit FAILURE_RECORD background_failures[] = {{0, 0, 0}};
constinit FAILURE_RECORD face_failures[] = {{0, 0, 0}};

// The chain, root first: the caution face is the background's only child.
extern ELEMENT_ICON caution_face;

constinit ELEMENT_HEADER* background_children[] = {&caution_face.header, nullptr};
constinit ELEMENT_STATIC_IMAGE background = {
    .header = element_header(ELEMENT_TYPE_STATIC_IMAGE, 256, {0, 0}, {0, 0}, background_children, background_failures),
};

// At (6, 5), 42 x 41: exactly over the unlit face of the background.
constinit ELEMENT_ICON caution_face = {
    .header = element_header(ELEMENT_TYPE_ICON, 0x1100, {6, 5}, {0, 0}, nullptr, face_failures),
    .source_var = module_var(kStallWarning),
    .switch_type = 3,
    .icon_count = 2,
    .update_callback = pass_through_icon,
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
