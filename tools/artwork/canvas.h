// A small raster canvas for drawing gauge artwork.
//
// Coordinates are pixels, origin top left, y down; a pixel (x, y) covers the
// square [x, x+1) x [y, y+1), so its centre is (x + 0.5, y + 0.5) and a disc
// "centred on (90, 90)" is centred on the corner between pixels 89 and 90.
//
// Two colours are keys, never shading: pure black (0,0,0) is transparent and,
// in mask pictures, near-black (1,1,1) is the window. Shapes are drawn with
// 4x4 supersampling; their soft edges blend onto opaque pixels only. Onto a
// key colour an edge pixel is either painted (half covered or more) or left,
// so no shading ever leaks into the transparent area or the window, and no
// blend ever produces a key colour by accident.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace artwork {

struct Rgb {
  std::uint8_t r, g, b;
  friend bool operator==(Rgb, Rgb) = default;
};

constexpr Rgb kTransparent{0, 0, 0};
constexpr Rgb kWindow{1, 1, 1};
constexpr Rgb kWhite{255, 255, 255};

struct Point {
  double x, y;
};

enum class Align { left, centre, right };

class Canvas {
public:
  Canvas(int width, int height, Rgb fill = kTransparent);

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  void set(int x, int y, Rgb c);
  const std::vector<Rgb>& pixels() const { return pixels_; }

  // Hard-edged fills on whole pixels; x0..x1 and y0..y1 are inclusive.
  void fill(Rgb c);
  void rect(int x0, int y0, int x1, int y1, Rgb c);
  void frame(int x0, int y0, int x1, int y1, int thickness, Rgb c);
  // Replaces every pixel of colour from with to (e.g. to cut a window).
  void replace(Rgb from, Rgb to);

  // Anti-aliased shapes in continuous coordinates.
  void disc(Point centre, double radius, Rgb c);
  void ring(Point centre, double inner_radius, double outer_radius, Rgb c);
  void line(Point a, Point b, double width, Rgb c); // a capsule of that width
  void polygon(const std::vector<Point>& points, Rgb c);
  void polyline(const std::vector<Point>& points, double width, Rgb c, bool closed = false);
  // A tick along a ray from centre: from radius r0 to r1 at an angle in degrees
  // clockwise from straight up.
  void tick(Point centre, double angle_deg, double r0, double r1, double width, Rgb c);
  // Any shape given by an inside test on continuous coordinates, within a box.
  void shape(int x0, int y0, int x1, int y1, const std::function<bool(double, double)>& inside, Rgb c);

  // Text in Liberation Sans (regular or bold), pixel height size. The anchor is
  // the left, centre or right end of the text's baseline-centred box: y is the
  // vertical centre of the capital letters.
  void text(std::string_view s, Point anchor, double size, Rgb c, Align align = Align::centre, bool bold = true);
  // Text centred on a point and turned by angle_deg clockwise about it,
  // squeezed along its line to x_scale of its width.
  void text_rotated(std::string_view s, Point centre, double size, double angle_deg, Rgb c, bool bold = true,
                    double x_scale = 1.0);

  // Gentle deterministic mottling of every pixel of colour base inside the box:
  // each becomes one of the variants, chosen by a hash of (x, y, seed).
  void mottle(int x0, int y0, int x1, int y1, Rgb base, const std::vector<Rgb>& variants, unsigned seed);

  // Paints one pixel with a coverage in [0, 1] by the key-aware rule above.
  void paint(int x, int y, Rgb c, double coverage);

private:
  int width_, height_;
  std::vector<Rgb> pixels_;
};

bool is_key(Rgb c);

} // namespace artwork
