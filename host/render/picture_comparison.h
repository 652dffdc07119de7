// Two pictures of the same panel compared the way a viewer sees them:
// straight colours, channel by channel, each within its own tolerance. A
// pixel differs when any channel differs by more than that channel's
// tolerance; the pictures agree when no more pixels differ than the limit
// allows. Golden images, kestrin-panel test and the Windows build's pictures
// are all compared here.
//
//   PictureComparison c = compare_pictures(actual, expected, {.tolerance = {3,
//   3, 3, 3}, .differing_pixels = 0}); if (!c.agrees) ... describe(c) ...
//   difference_picture(actual, expected, tolerance)
#pragma once

#include <string>

#include "image.h"

namespace kestrin::render {

// The most a channel may differ, of 255.
struct ChannelTolerance {
  int red = 3, green = 3, blue = 3, alpha = 3;
  bool allows(Pixel actual, Pixel expected) const;
};

struct PictureLimits {
  ChannelTolerance tolerance;
  int differing_pixels = 0; // how many pixels may differ beyond the tolerance
};

struct PictureComparison {
  bool same_size = true;
  int actual_width = 0, actual_height = 0, expected_width = 0, expected_height = 0;
  int differing = 0;                          // pixels beyond the tolerance
  int largest = 0;                            // the largest channel difference anywhere
  Rect bounds;                                // around the differing pixels
  int first_x = -1, first_y = -1;             // the first differing pixel, row by row
  Pixel first_actual = 0, first_expected = 0; // its straight colours
  bool agrees = true;
};

// Sizes that differ never agree.
PictureComparison compare_pictures(const Image& actual, const Image& expected, const PictureLimits& limits);

// One line: the size that differs, or how many pixels differ beyond the
// tolerance and the first with both colours ("first at (12, 40): actual
// (255, 0, 0, 255), expected (0, 0, 0, 255)"). expected_word names the
// reference ("expected", "golden", "native").
std::string describe(const PictureComparison& comparison, const PictureLimits& limits,
                     const std::string& expected_word = "expected");

// The actual picture in grey, each pixel beyond the tolerance in red, brighter for a larger difference.
Image difference_picture(const Image& actual, const Image& expected, const ChannelTolerance& tolerance);

// A part of a picture, each pixel drawn as a square of factor x factor.
Image magnified(const Image& image, const Rect& part, int factor);

// "(r, g, b, a)" of a pixel's straight colour.
std::string colour_text(Pixel straight);

} // namespace kestrin::render
