// Where the value-driven elements put their pictures: the needle's angle from
// its nonlinearity table, the moving image's offset behind its window, the
// sprite's turn and shift about its mask point, the slider's shift.
//
// Gauge coordinates are continuous: pixel (x, y) covers [x, x+1) x [y, y+1).
// A needle's `position`, its pivot `ofs` and its table's points name pixels,
// so they stand for those pixels' centres. A sprite's `ofs` is a point of its
// mask (the texture's centre, w/2 and h/2, falls on a pixel corner for an even
// size), so it is taken as it stands.
#pragma once

#include <cmath>

#include "gauge_records.h"
#include "image.h"
#include "loader/element_kinds.h"

namespace kestrin::render {

// x' = xx x + xy y + x0, y' = yx x + yy y + y0
struct Affine {
  double xx = 1, xy = 0, x0 = 0;
  double yx = 0, yy = 1, y0 = 0;

  double map_x(double x, double y) const { return xx * x + xy * y + x0; }
  double map_y(double x, double y) const { return yx * x + yy * y + y0; }
  Affine inverse() const;
  // The whole pixels a w x h picture covers once mapped.
  Rect bounds_of(int width, int height) const;
};

// Values the gauges hand over may be anything; geometry takes a NaN as 0 and
// keeps a huge value within reach of whole-pixel arithmetic.
double usable(double value);

// Cosine and sine of an angle in degrees, exact at multiples of 90.
void cos_sin_degrees(double degrees, double& c, double& s);

// The needle's direction in radians on the screen: 0 along +x, growing
// clockwise (y points down). Interpolated between the directions of the two
// rows whose values enclose the value, the short way round; held at the
// first or last row beyond the table. No rows: along +x.
double needle_direction(const ELEMENT_NEEDLE& needle, double value);

// Needle bitmap point -> gauge point: the pivot on `position`, the bitmap's
// +x axis along the direction.
Affine needle_to_gauge(const ELEMENT_NEEDLE& needle, double direction);

// How far a moving image's picture has slid along one axis, in pixels:
// 0 at `start`, `travel` (picture length less window length) at `end`,
// linear between and held at the ends beyond. start == end: no motion.
double moving_offset(double value, double start, double end, int travel);

// Sprite texture point -> gauge point. The texture's centre sits on
// `position` + `ofs`, shifted by the x and y values times their scales in
// texture pixels, the texture magnified 1 / texture scale (the scales are
// texels per gauge pixel) and the whole turned about that mask point by the
// angle value times scale_angle degrees, a positive angle counter-clockwise
// on the screen.
Affine sprite_to_gauge(const ELEMENT_SPRITE& sprite, int texture_width, int texture_height, double x_value,
                       double y_value, double angle_value);

// A slider's whole-pixel shift for its two values.
void slider_shift(const ELEMENT_SLIDER& slider, double x_value, double y_value, int& dx, int& dy);

// Rounds to the nearest whole pixel, halves up.
int whole_pixels(double v);

} // namespace kestrin::render
