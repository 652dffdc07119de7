/*
 * Rasterises shapes and text into one row-major pixel array. Hard-edged fills write through set,
 * while the soft shapes reduce to an inside test that shape samples and hands to paint as a
 * coverage; text skips the sampling and gives paint its glyph alpha directly. Blending and the key
 * colour rule therefore live in paint alone. Each call draws over what is already there, so the
 * order of calls matters.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

#include "font.h"

namespace artwork {

bool is_key(Rgb c) { return c == kTransparent || c == kWindow; }

Canvas::Canvas(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

// Pixels outside the canvas are dropped silently, which lets rect and frame take boxes that hang
// over an edge.
void Canvas::set(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = c;
}

void Canvas::fill(Rgb c) { std::fill(pixels_.begin(), pixels_.end(), c); }

void Canvas::rect(int x0, int y0, int x1, int y1, Rgb c) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) set(x, y, c);
}

// The border grows inwards from the box: a thickness of 2 on rows 0 to 9 fills rows 0, 1, 8 and 9.
// The corners are written twice, which is harmless with a solid colour.
void Canvas::frame(int x0, int y0, int x1, int y1, int thickness, Rgb c) {
  rect(x0, y0, x1, y0 + thickness - 1, c);
  rect(x0, y1 - thickness + 1, x1, y1, c);
  rect(x0, y0, x0 + thickness - 1, y1, c);
  rect(x1 - thickness + 1, y0, x1, y1, c);
}

void Canvas::replace(Rgb from, Rgb to) { std::replace(pixels_.begin(), pixels_.end(), from, to); }

void Canvas::paint(int x, int y, Rgb c, double coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0.0) return;
  Rgb& dest = pixels_[static_cast<std::size_t>(y) * width_ + x];
  // A key on either side rules out blending, so the pixel is replaced whole or kept. This is also
  // how drawing in a key colour cuts a hard-edged hole.
  if (is_key(c) || is_key(dest)) {
    if (coverage >= 0.5) dest = c;
    return;
  }
  // Four shading levels keep the palette small.
  const double q = std::round(std::min(coverage, 1.0) * 4.0) / 4.0;
  // With 16 samples, one hit (0.0625) rounds to nothing and leaves the pixel alone, while two
  // (0.125) round up to a quarter.
  if (q <= 0.0) return;
  auto mix = [q](std::uint8_t from, std::uint8_t to) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * q));
  };
  Rgb out{mix(dest.r, c.r), mix(dest.g, c.g), mix(dest.b, c.b)};
  // A blend of very dark colours can land on a key value and would then be taken for transparency
  // or window; the nudge to (2, 2, 2) keeps it opaque.
  if (is_key(out)) out = Rgb{2, 2, 2};
  dest = out;
}

// The box is inclusive and is clipped to the canvas first, so inside is called only for visible
// pixels, 16 times each. It must enclose the whole shape, since anything beyond it is cut off.
void Canvas::shape(int x0, int y0, int x1, int y1, const std::function<bool(double, double)>& inside, Rgb c) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_ - 1);
  y1 = std::min(y1, height_ - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      int hits = 0;
      // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel on each axis.
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          if (inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0)) ++hits;
      paint(x, y, c, hits / 16.0);
    }
}

// The box is rounded outwards with a pixel to spare: a radius of 10 about 90 scans 79 to 101,
// though only 80 to 99 can be touched.
void Canvas::disc(Point o, double r, Rgb c) {
  shape(static_cast<int>(std::floor(o.x - r)) - 1, static_cast<int>(std::floor(o.y - r)) - 1,
        static_cast<int>(std::ceil(o.x + r)) + 1, static_cast<int>(std::ceil(o.y + r)) + 1,
        [&](double x, double y) { return (x - o.x) * (x - o.x) + (y - o.y) * (y - o.y) <= r * r; }, c);
}

void Canvas::ring(Point o, double r0, double r1, Rgb c) {
  shape(static_cast<int>(std::floor(o.x - r1)) - 1, static_cast<int>(std::floor(o.y - r1)) - 1,
        static_cast<int>(std::ceil(o.x + r1)) + 1, static_cast<int>(std::ceil(o.y + r1)) + 1,
        [&](double x, double y) {
          const double d2 = (x - o.x) * (x - o.x) + (y - o.y) * (y - o.y);
          return d2 >= r0 * r0 && d2 <= r1 * r1;
        },
        c);
}

void Canvas::line(Point a, Point b, double width, Rgb c) {
  const double h = width / 2.0;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  shape(static_cast<int>(std::floor(std::min(a.x, b.x) - h)) - 1, static_cast<int>(std::floor(std::min(a.y, b.y) - h)) - 1,
        static_cast<int>(std::ceil(std::max(a.x, b.x) + h)) + 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + h)) + 1,
        [&](double x, double y) {
          // t is the position along the segment of the point nearest the sample. Clamping it to
          // the ends gives the round caps, and a zero-length line keeps t at 0 and becomes a disc
          // about a.
          double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0.0;
          t = std::clamp(t, 0.0, 1.0);
          const double px = a.x + t * dx - x, py = a.y + t * dy - y;
          return px * px + py * py <= h * h;
        },
        c);
}

void Canvas::polygon(const std::vector<Point>& pts, Rgb c) {
  if (pts.size() < 3) return;
  double minx = pts[0].x, maxx = pts[0].x, miny = pts[0].y, maxy = pts[0].y;
  for (const Point& p : pts) {
    minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
  }
  shape(static_cast<int>(std::floor(minx)) - 1, static_cast<int>(std::floor(miny)) - 1, static_cast<int>(std::ceil(maxx)) + 1,
        static_cast<int>(std::ceil(maxy)) + 1,
        [&](double x, double y) {
          bool in = false;
          for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const Point& pi = pts[i];
            const Point& pj = pts[j];
            // Even-odd rule: each edge crossed to the right of the sample flips the answer, so
            // doubly enclosed areas are left open. The first test also skips horizontal edges,
            // which would divide by zero.
            if ((pi.y > y) != (pj.y > y) && x < (pj.x - pi.x) * (y - pi.y) / (pj.y - pi.y) + pi.x) in = !in;
          }
          return in;
        },
        c);
}

void Canvas::polyline(const std::vector<Point>& pts, double width, Rgb c, bool closed) {
  // Segments are painted one after another, and their round caps fill the joints. Fewer than two
  // points draw nothing.
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) line(pts[i], pts[i + 1], width, c);
  if (closed && pts.size() > 2) line(pts.back(), pts.front(), width, c);
}

void Canvas::tick(Point o, double angle_deg, double r0, double r1, double width, Rgb c) {
  const double a = angle_deg * M_PI / 180.0;
  // Up is negative y, hence the minus sign: 0 degrees gives (0, -1) and 90 gives (1, 0). The
  // line's caps reach half the width beyond r0 and r1.
  const double sx = std::sin(a), sy = -std::cos(a);
  line({o.x + sx * r0, o.y + sy * r0}, {o.x + sx * r1, o.y + sy * r1}, width, c);
}

void Canvas::text(std::string_view s, Point anchor, double size, Rgb c, Align align, bool bold) {
  const TextImage img = render_text(s, size, bold);
  double left = anchor.x;
  if (align == Align::centre) left -= img.advance / 2.0;
  if (align == Align::right) left -= img.advance;
  // Whole-pixel placement keeps stems crisp.
  const int ox = static_cast<int>(std::lround(left - img.origin_x));
  const int oy = static_cast<int>(std::lround(anchor.y - img.cap_centre_y));
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) paint(ox + x, oy + y, c, img.alpha[static_cast<std::size_t>(y) * img.width + x] / 255.0);
}

void Canvas::text_rotated(std::string_view s, Point centre, double size, double angle_deg, Rgb c, bool bold,
                          double x_scale) {
  const TextImage img = render_text(s, size, bold);
  // The text's own centre, in its image: middle of the advance, middle of the capitals.
  const double tcx = img.origin_x + img.advance / 2.0, tcy = img.cap_centre_y;
  const double a = angle_deg * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
  // The image diagonal bounds the text at any angle, so one square box serves every turn.
  const double reach = std::hypot(img.width, img.height) + 2;
  auto sample = [&](double u, double v) {
    // Bilinear in the glyph image, zero outside.
    u -= 0.5, v -= 0.5;
    const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
    const double fu = u - u0, fv = v - v0;
    auto g = [&](int x, int y) -> double {
      if (x < 0 || y < 0 || x >= img.width || y >= img.height) return 0.0;
      return img.alpha[static_cast<std::size_t>(y) * img.width + x] / 255.0;
    };
    return (g(u0, v0) * (1 - fu) + g(u0 + 1, v0) * fu) * (1 - fv) + (g(u0, v0 + 1) * (1 - fu) + g(u0 + 1, v0 + 1) * fu) * fv;
  };
  for (int y = static_cast<int>(centre.y - reach); y <= static_cast<int>(centre.y + reach); ++y)
    for (int x = static_cast<int>(centre.x - reach); x <= static_cast<int>(centre.x + reach); ++x) {
      const double dx = x + 0.5 - centre.x, dy = y + 0.5 - centre.y;
      // Undo a clockwise turn on the screen.
      const double u = (dx * ca + dy * sa) / x_scale + tcx, v = -dx * sa + dy * ca + tcy;
      paint(x, y, c, sample(u, v));
    }
}

void Canvas::mottle(int x0, int y0, int x1, int y1, Rgb base, const std::vector<Rgb>& variants, unsigned seed) {
  if (variants.empty()) return;
  for (int y = std::max(y0, 0); y <= std::min(y1, height_ - 1); ++y)
    for (int x = std::max(x0, 0); x <= std::min(x1, width_ - 1); ++x) {
      // Tested before every write, so marks of other colours inside the box survive. The loop
      // bounds are clipped because at does no range check.
      if (!(at(x, y) == base)) continue;
      // Unsigned arithmetic wraps, so the same position and seed give the same variant on every
      // run.
      unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^ seed * 83492791u;
      h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
      set(x, y, variants[h % variants.size()]);
    }
}

} // namespace artwork
