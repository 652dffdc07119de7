// The panel the gauges sit on: a dark grey sheet, a black screen in its
// bezel behind a display gauge, a dark case behind each round standby
// instrument, and faint lettering under the switches and push-buttons. The
// gauges' own pictures are transparent where the panel should show, so this
// is what fills the space between and around their faces. What goes behind
// and under each module is its row of the module list.
#pragma once

#include <span>
#include <string_view>

#include "image.h"
#include "panel_renderer.h"
#include "text.h"

namespace kestrin::render {

// Paints the whole image; face may be null (no lettering then).
void paint_panel_background(Image& panel, std::span<const PlacedGauge> gauges, Face* face);

// The lettering under a module's gauge ("BEACON"), or empty.
std::string_view panel_label(std::string_view module);

} // namespace kestrin::render
