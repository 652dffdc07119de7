/*
 * Checks the size, then the colour, and throws at the first failure, before any Canvas is built.
 */
#include "window_background.h"

#include <stdexcept>
#include <string>

namespace artwork {

Canvas window_background(int width, int height, Rgb colour) {
  // Both limits are inclusive: 1 x 16384 passes, while 0 x 600 and 16385 x 600 throw.
  if (width < 1 || height < 1 || width > 16384 || height > 16384)
    throw std::runtime_error("a window is 1 to 16384 pixels a side, not " + std::to_string(width) + " x " +
                             std::to_string(height));
  if (colour == kTransparent) throw std::runtime_error("pure black is the transparent colour: the window would not show");
  return Canvas(width, height, colour);
}

} // namespace artwork
