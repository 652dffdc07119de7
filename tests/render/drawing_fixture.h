// What the drawing tests share: drawing a gauge built in memory onto a
// canvas of its size, collecting what the renderer reports, and finding where
// a colour landed.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "render/gauge_drawing.h"
#include "support/synthetic_gauge.h"

namespace kestrin::render::testing {

constexpr RgbPixel kRed{255, 0, 0};
constexpr RgbPixel kGreen{0, 255, 0};
constexpr RgbPixel kBlue{0, 0, 255};
constexpr RgbPixel kWhite{255, 255, 255};
constexpr RgbPixel kNearBlack{1, 1, 1};

inline Pixel opaque(RgbPixel c) { return pixel(c.r, c.g, c.b); }

inline std::string colour_text(Pixel p) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "(%u,%u,%u,%u)", red(p), green(p), blue(p), alpha(p));
  return buf;
}

struct Drawing {
  std::vector<std::string> reports;
  DrawContext context{{}, [this](const std::string& line) { reports.push_back(line); }};

  // The gauge over a canvas filled with `under`.
  Image draw(const SyntheticGauge& gauge, Pixel under = 0) {
    Image canvas(gauge.width(), gauge.height(), under);
    draw_gauge(gauge.view(), Target{&canvas, 0, 0, canvas.bounds()}, context);
    return canvas;
  }
};

// The weighted centre of the pixels where `weight` is positive.
struct Centroid {
  double x = 0, y = 0, mass = 0;
};
template <class Weight>
Centroid centroid(const Image& image, Weight weight) {
  Centroid c;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const double w = weight(image.at(x, y));
      if (w <= 0) continue;
      c.x += w * (x + 0.5), c.y += w * (y + 0.5), c.mass += w;
    }
  if (c.mass > 0) c.x /= c.mass, c.y /= c.mass;
  return c;
}

// Redness: how far a pixel is from grey towards red.
inline double redness(Pixel p) { return static_cast<double>(red(p)) - std::max(green(p), blue(p)); }

// The rows of a picture, one colour each, so the rows a window shows tell how far it slid.
inline std::vector<RgbPixel> row_coded(int width, int height) {
  std::vector<RgbPixel> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back({static_cast<std::uint8_t>(10 + y), 100, 100});
  return pixels;
}
inline std::vector<RgbPixel> column_coded(int width, int height) {
  std::vector<RgbPixel> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back({100, static_cast<std::uint8_t>(10 + x), 100});
  return pixels;
}

} // namespace kestrin::render::testing
