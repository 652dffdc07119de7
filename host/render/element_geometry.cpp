/*
 * Turns gauge readings and element records into the numbers drawing needs: a needle's direction,
 * affine maps from picture to gauge, and whole-pixel or fractional shifts. A needle takes two
 * steps, since the radians found by needle_direction are what needle_to_gauge expects; a sprite's
 * map is built in one call. Readings pass through a common bound or an explicit NaN check, so a
 * bad one yields a fixed pose instead of spreading through a matrix. No state is kept between
 * calls.
 */
#include "element_geometry.h"

#include <algorithm>
#include <limits>
#include <numbers>

namespace kestrin::render {

namespace {

constexpr double kFarAway = 1.0e6; // pixels: far beyond any panel, still exact in whole-pixel arithmetic

// Result lies in (-pi, pi]. The loops move one turn at a time, so input must be finite and small,
// as sums and differences of atan2 angles are.
double wrap_half_turn(double radians) {
  constexpr double pi = std::numbers::pi;
  while (radians > pi) radians -= 2 * pi;
  while (radians <= -pi) radians += 2 * pi;
  return radians;
}

double row_direction(const ELEMENT_NEEDLE& needle, const NONLINEARITY& row) {
  return std::atan2(static_cast<double>(row.pt.y) - needle.header.position.y,
                    static_cast<double>(row.pt.x) - needle.header.position.x);
}

// Gauge pixels per texel for a texture scale in texels per gauge pixel; a
// scale of 0 (or no number) gives no picture, as a texture of no size would.
double magnification(float texture_scale) {
  const double t = texture_scale;
  if (t == 0 || !std::isfinite(t)) return 0;
  return usable(1.0 / t);
}

} // namespace

// NaN is tested first because clamp would pass it through; infinities become the nearer limit.
double usable(double value) {
  if (std::isnan(value)) return 0;
  return std::clamp(value, -kFarAway, kFarAway);
}

// Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2. The bound keeps the cast within
// int.
int whole_pixels(double v) { return static_cast<int>(std::floor(usable(v) + 0.5)); }

// Quarter turns get exact values because cos and sin of a rounded pi leave tiny residues that
// would tilt an upright picture. For example, -90 becomes 270 and gives c = 0, s = -1.
void cos_sin_degrees(double degrees, double& c, double& s) {
  degrees = std::fmod(usable(degrees), 360.0);
  if (degrees < 0) degrees += 360.0;
  if (degrees == 0) c = 1, s = 0;
  else if (degrees == 90) c = 0, s = 1;
  else if (degrees == 180) c = -1, s = 0;
  else if (degrees == 270) c = 0, s = -1;
  else {
    const double r = degrees * std::numbers::pi / 180.0;
    c = std::cos(r);
    s = std::sin(r);
  }
}

Affine Affine::inverse() const {
  const double det = xx * yy - xy * yx;
  // A map that flattens the picture, such as one with a zero magnification, has no inverse; the
  // infinity marks that and avoids a division by zero.
  if (det == 0 || !std::isfinite(det)) return Affine{0, 0, std::numeric_limits<double>::infinity(), 0, 0, 0};
  Affine inv;
  inv.xx = yy / det;
  inv.xy = -xy / det;
  inv.yx = -yx / det;
  inv.yy = xx / det;
  inv.x0 = -(inv.xx * x0 + inv.xy * y0);
  inv.y0 = -(inv.yx * x0 + inv.yy * y0);
  return inv;
}

Rect Affine::bounds_of(int width, int height) const {
  const double cx[4] = {0, static_cast<double>(width), 0, static_cast<double>(width)};
  const double cy[4] = {0, 0, static_cast<double>(height), static_cast<double>(height)};
  // Limits start reversed so the first corner replaces them; floor and ceil then round outwards so
  // partly covered pixels stay inside.
  double lx = kFarAway, ly = kFarAway, hx = -kFarAway, hy = -kFarAway;
  for (int i = 0; i < 4; ++i) {
    const double x = map_x(cx[i], cy[i]), y = map_y(cx[i], cy[i]);
    lx = std::min(lx, x), hx = std::max(hx, x), ly = std::min(ly, y), hy = std::max(hy, y);
  }
  auto clamp_px = [](double v) { return static_cast<int>(std::clamp(v, -kFarAway, kFarAway)); };
  return {clamp_px(std::floor(lx)), clamp_px(std::floor(ly)), clamp_px(std::ceil(hx)), clamp_px(std::ceil(hy))};
}

double needle_direction(const ELEMENT_NEEDLE& needle, double value) {
  const UINT32 count = std::min(needle.nonlinearity_count, kMaxNonlinearityRows);
  if (needle.nonlinearity == nullptr || count == 0) return 0;
  const NONLINEARITY* rows = needle.nonlinearity;
  if (count == 1 || std::isnan(value)) return row_direction(needle, rows[0]);
  for (UINT32 i = 0; i + 1 < count; ++i) {
    const double a = rows[i].value, b = rows[i + 1].value;
    // The min and max let a table run up or down. With two equal values, only that value gets past
    // here and it returns below, so the division never sees zero.
    if (value < std::min(a, b) || value > std::max(a, b)) continue;
    // On a row: exactly that row's direction.
    if (value == a) return row_direction(needle, rows[i]);
    if (value == b) return row_direction(needle, rows[i + 1]);
    const double from = row_direction(needle, rows[i]);
    const double to = row_direction(needle, rows[i + 1]);
    const double t = (value - a) / (b - a);
    // Turns the shorter way: from 170 to -170 degrees the difference of -340 wraps to 20, so
    // halfway is 180, not 0.
    return wrap_half_turn(from + t * wrap_half_turn(to - from));
  }
  // Beyond the table: held at the row on the value's side.
  const double first = rows[0].value, last = rows[count - 1].value;
  const bool nearer_first = std::abs(value - first) <= std::abs(value - last);
  return row_direction(needle, nearer_first ? rows[0] : rows[count - 1]);
}

Affine needle_to_gauge(const ELEMENT_NEEDLE& needle, double direction) {
  const double c = std::cos(direction), s = std::sin(direction);
  // The half pixels make the pivot texel's centre land on the centre of the position pixel,
  // whatever the direction.
  const double px = needle.header.position.x + 0.5, py = needle.header.position.y + 0.5;
  const double ox = needle.header.ofs.x + 0.5, oy = needle.header.ofs.y + 0.5;
  Affine a;
  a.xx = c, a.xy = -s, a.yx = s, a.yy = c;
  a.x0 = px - (c * ox - s * oy);
  a.y0 = py - (s * ox + c * oy);
  return a;
}

double moving_offset(double value, double start, double end, int travel) {
  if (start == end || !std::isfinite(start) || !std::isfinite(end)) return 0;
  if (std::isnan(value)) return 0;
  // A falling range works too: start 100, end 0, value 25 gives 0.75, so a travel of 80 yields 60.
  const double f = std::clamp((value - start) / (end - start), 0.0, 1.0);
  return f * travel;
}

Affine sprite_to_gauge(const ELEMENT_SPRITE& sprite, int texture_width, int texture_height, double x_value,
                       double y_value, double angle_value) {
  double c, s;
  // Both factors are bounded before multiplying, since infinity times 0 would be NaN.
  cos_sin_degrees(usable(angle_value) * usable(sprite.scale_angle), c, s);
  // texture_scale is texels per gauge pixel: 0.65 draws the texture 1/0.65 times its size.
  const double mx = magnification(sprite.texture_scale_x), my = magnification(sprite.texture_scale_y);
  // The shift is in texture pixels, so it grows with the texture.
  const double shift_x = usable(usable(x_value) * usable(sprite.scale_x));
  const double shift_y = usable(usable(y_value) * usable(sprite.scale_y));
  const double anchor_x = static_cast<double>(sprite.header.position.x) + sprite.header.ofs.x;
  const double anchor_y = static_cast<double>(sprite.header.position.y) + sprite.header.ofs.y;
  // The texel that lands on the anchor: a width of 100 and a shift of 10 give 40, so an unturned
  // picture moves right by 10 magnified texels.
  const double cx = texture_width / 2.0 - shift_x, cy = texture_height / 2.0 - shift_y;
  // q = anchor + R(angle) M (t - centre + shift), R turning counter-clockwise on a y-down screen.
  Affine a;
  a.xx = c * mx, a.xy = s * my;
  a.yx = -s * mx, a.yy = c * my;
  a.x0 = anchor_x - (a.xx * cx + a.xy * cy);
  a.y0 = anchor_y - (a.yx * cx + a.yy * cy);
  return a;
}

void slider_shift(const ELEMENT_SLIDER& slider, double x_value, double y_value, int& dx, int& dy) {
  dx = whole_pixels(usable(x_value) * usable(slider.scale_x));
  dy = whole_pixels(usable(y_value) * usable(slider.scale_y));
}

} // namespace kestrin::render
