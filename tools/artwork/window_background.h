// The plain background of the panel window the release package ships with
// its panel.cfg excerpt (file= names it): one colour over the window's size,
// an 8-bit bitmap as the simulator reads a window's background. Dark panel
// grey, the built-in panel's lower shade, so that the gauges' white readouts
// read over it and no pixel is the transparent black.
#pragma once

#include "canvas.h"

namespace artwork {

constexpr Rgb kPanelGrey{45, 48, 52};

// Refuses a size outside 1 to 16384 pixels a side and pure black, which a
// window would show as see-through.
Canvas window_background(int width, int height, Rgb colour = kPanelGrey);

} // namespace artwork
