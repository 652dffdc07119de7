// Outlines for gauge authors, drawn over the panel: each element's bounds
// Outlines for gauge authors, drawn over the panel: each element's bounds
// with its chain number (hidden elements dimmed; elements whose frames start
// at one corner share one label, "1-3,7"), and each child mouse rectangle
// with the cursor it shows, the label outside the gauge, above or below the
// rectangle, where the rectangle is too small to hold it. A rectangle no
// click can reach (panel/mouse_areas.h) is dashed in another colour and
// labelled "never".
#pragma once

#include "image.h"
#include "panel_renderer.h"
#include "text.h"

namespace kestrin::render {

void draw_element_outlines(Image& panel, const PlacedGauge& gauge, Face* face);
void draw_mouse_outlines(Image& panel, const PlacedGauge& gauge, Face* face);

// What the outline colours mean, for a legend: each element kind's, then the mouse rectangles'.
struct OutlineColour {
  const char* meaning; // "needle", "mouse rectangle"
  Pixel colour;
};
std::vector<OutlineColour> outline_legend();

} // namespace kestrin::render
