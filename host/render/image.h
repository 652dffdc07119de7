// The pictures the workbench draws with and into: premultiplied RGBA, eight
// bits a channel, one 32-bit word a pixel (red in the low byte, so the bytes
// in memory read R, G, B, A as a PNG wants them).
//
// Every image keeps a one-pixel transparent border around its interior, so a
// turned or scaled picture can be sampled bilinearly at its very edge without
// a bounds test: the edge blends into transparency, never into black.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vector_level.h"

namespace kestrin::render {

// A premultiplied pixel. Transparent is 0; an opaque colour has alpha 255.
using Pixel = std::uint32_t;

constexpr Pixel pixel(unsigned r, unsigned g, unsigned b, unsigned a = 255) {
  return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16) | ((a & 0xFFu) << 24);
}
constexpr unsigned red(Pixel p) { return p & 0xFFu; }
constexpr unsigned green(Pixel p) { return (p >> 8) & 0xFFu; }
constexpr unsigned blue(Pixel p) { return (p >> 16) & 0xFFu; }
constexpr unsigned alpha(Pixel p) { return p >> 24; }

// The host's colour word, 0x00BBGGRR, as an opaque pixel.
constexpr Pixel pixel_of_colorref(std::uint32_t colorref) {
  return pixel(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

// A rectangle of whole pixels, [x0, x1) x [y0, y1).
struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  static Rect sized(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  bool contains(int x, int y) const { return x >= x0 && y >= y0 && x < x1 && y < y1; }
  Rect intersect(const Rect& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
  Rect translate(int dx, int dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

class Image {
public:
  Image() = default;
  Image(int width, int height, Pixel fill = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  Rect bounds() const { return {0, 0, width_, height_}; }
  // Words from one row to the next; rows -1 and height, columns -1 and width are the border.
  int stride() const { return width_ + 2; }
  Pixel* row(int y) { return pixels_.data() + static_cast<std::ptrdiff_t>(y + 1) * stride() + 1; }
  const Pixel* row(int y) const { return pixels_.data() + static_cast<std::ptrdiff_t>(y + 1) * stride() + 1; }
  Pixel at(int x, int y) const { return row(y)[x]; }
  void set(int x, int y, Pixel p) { row(y)[x] = p; }
  void fill(Pixel p);
  void fill(const Rect& r, Pixel p);
  // Copies the pixels of r from another image of the same size.
  void copy_from(const Image& other, const Rect& r);

private:
  int width_ = 0, height_ = 0;
  std::vector<Pixel> pixels_;
};

// Straight (not premultiplied) RGBA bytes, top row first, as a PNG file holds them.
std::vector<std::uint8_t> straight_rgba(const Image& image);
Image image_from_straight_rgba(int width, int height, const std::uint8_t* rgba);

// A picture as the bytes of a PNG file: RGBA, eight bits a channel (RGB when
// it is opaque throughout). Built for speed (rows unfiltered, runs along a
// row and down from the row above found in one pass: see row_deflater.h) and
// the same bytes in every build. An empty picture gives an empty string.
std::string encode_png(const Image& image);
// The same with the vector instructions of one level (the same bytes; for the tests).
std::string encode_png(const Image& image, VectorLevel level);

// PNG files. Writing returns a one-line reason on failure; reading gives nullopt.
std::optional<std::string> write_png(const std::filesystem::path& path, const Image& image);
std::optional<Image> read_png(const std::filesystem::path& path);

} // namespace kestrin::render
