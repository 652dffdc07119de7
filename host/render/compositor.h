// The few pixel operations every element kind is drawn with.
//
// A target is an image with a gauge's origin in it and the part of it that a
// draw may change (the gauge's bounds, or less where only damage is redrawn).
// Keyed pictures are opaque wherever they show, so placing one is a copy of
// its runs. A turned or scaled picture is sampled bilinearly from
// premultiplied pixels, so its edges fade into what lies beneath without a
// dark fringe; only the pixels of the window (or the picture's own bounds) are
// visited, and only where the picture can reach them.
#pragma once

#include <cstdint>

#include "element_geometry.h"
#include "image.h"
#include "pictures.h"

namespace kestrin::render {

struct Target {
  Image* image = nullptr;
  int origin_x = 0, origin_y = 0; // where the gauge's (0, 0) lies in the image
  Rect clip;                      // image pixels a draw may change

  // The clip in gauge coordinates.
  Rect gauge_clip() const { return clip.translate(-origin_x, -origin_y); }
  Target clipped(const Rect& gauge_rect) const {
    Target t = *this;
    t.clip = clip.intersect(gauge_rect.translate(origin_x, origin_y));
    return t;
  }
};

// x * f / 255, rounded, on the two channels of 0x00XX00YY at once.
inline std::uint32_t scale_pair(std::uint32_t x, unsigned f) {
  x = x * f + 0x00800080u;
  return ((x + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// src over dst, premultiplied; inline, for the loops that run it a pixel at a time.
inline Pixel over_pixel(Pixel dst, Pixel src) {
  const unsigned a = alpha(src);
  if (a == 255) return src;
  if (src == 0) return dst;
  const unsigned keep = 255 - a;
  // Premultiplied: no channel of the sum exceeds 255, so the pairs cannot carry into each other.
  const std::uint32_t rb = (src & 0x00FF00FFu) + scale_pair(dst & 0x00FF00FFu, keep);
  const std::uint32_t ga = ((src >> 8) & 0x00FF00FFu) + scale_pair((dst >> 8) & 0x00FF00FFu, keep);
  return rb | (ga << 8);
}

// src over dst, premultiplied.
Pixel over(Pixel dst, Pixel src);

// A keyed picture with its top left at gauge point (x, y).
void draw_picture(const Target& target, const Picture& picture, int x, int y);

// A keyed picture with its top left at (x, y), seen only through a window
// whose mask lies with its top left at (window_x, window_y).
void draw_picture_through_window(const Target& target, const Picture& picture, int x, int y, const SpanRows& window,
                                 int window_x, int window_y);

// A picture mapped onto the gauge by picture_to_gauge, bilinear, over what is
// there; through a window at (window_x, window_y) when one is given. Only
// the picture's content (the bounds of what it does not leave transparent)
// is sampled, and its edge fades into what lies beneath.
void draw_mapped(const Target& target, const Image& picture, const Rect& content, const Affine& picture_to_gauge,
                 const SpanRows* window = nullptr, int window_x = 0, int window_y = 0);
inline void draw_mapped(const Target& target, const Picture& picture, const Affine& picture_to_gauge,
                        const SpanRows* window = nullptr, int window_x = 0, int window_y = 0) {
  draw_mapped(target, picture.image, picture.content, picture_to_gauge, window, window_x, window_y);
}

// A coverage image (0 none, 255 full) painted in an opaque colour, its top left at gauge point (x, y).
void draw_coverage(const Target& target, const std::uint8_t* coverage, int width, int height, int stride, int x, int y,
                   Pixel colour);

// A one-pixel rectangle outline in gauge coordinates.
void draw_frame(const Target& target, const Rect& r, Pixel colour);

// One row of bilinear samples composited over dst. u, v: 16.16 texel
// coordinates of the first sample (texel centres at whole numbers), du, dv
// their steps. Every sample must lie within [-1, width - 1] x [-1, height - 1]
// of the picture, which its transparent border makes safe to read.
// The vector path and the plain one give the same bytes.
void bilinear_row_scalar(Pixel* dst, int count, const Image& picture, std::int32_t u, std::int32_t v, std::int32_t du,
                         std::int32_t dv);
// The same row when every sample falls on a texel centre (u, v, du and dv
// whole texels: a picture upright or at a right angle, at its own size),
// where each sample is its texel: one texel read a sample.
void texel_row(Pixel* dst, int count, const Image& picture, std::int32_t u, std::int32_t v, std::int32_t du,
               std::int32_t dv);
#if defined(__SSE2__)
void bilinear_row_sse2(Pixel* dst, int count, const Image& picture, std::int32_t u, std::int32_t v, std::int32_t du,
                       std::int32_t dv);
// Four samples at a time, four flat ones settled by one test; only on a
// processor with AVX2, which draw_mapped asks for once.
void bilinear_row_avx2(Pixel* dst, int count, const Image& picture, std::int32_t u, std::int32_t v, std::int32_t du,
                       std::int32_t dv);
bool processor_has_avx2();
#endif

} // namespace kestrin::render
