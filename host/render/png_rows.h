// The rows of a PNG file from a picture: straight RGBA bytes (RGB for a
// picture opaque throughout), with the masks the row deflater takes (which
// pixels equal the one before and the one above), made while the pixels are
// at hand. Drawn pictures are nearly all opaque or transparent: a pixel of
// full or no alpha is copied as it is and only the rest divided. Each has a
// plain path and vector ones, all giving the same bytes.
#pragma once

#include <cstdint>

#include "image.h"
#include "vector_level.h"

namespace kestrin::render {

// One row as straight RGBA bytes, four a pixel.
void straight_row(const Pixel* in, int width, std::uint8_t* out, VectorLevel level);

// A row of a PNG after its filter byte, and its masks (a bit a pixel, low
// bit first, (width + 63) / 64 words: bit x set where pixel x equals pixel
// x - 1 in left, the pixel above in up). in and above are rows of one image
// (above is the border row above the first), whose border pixel before each
// row is read. Up to 32 bytes past the row's end may be written over.
// RGB: false when a pixel of the row is not opaque (the row is then not done).
bool rgb_png_row(const Pixel* in, const Pixel* above, int width, std::uint8_t* out, std::uint64_t* left, std::uint64_t* up,
                 VectorLevel level);
void rgba_png_row(const Pixel* in, const Pixel* above, int width, std::uint8_t* out, std::uint64_t* left, std::uint64_t* up,
                  VectorLevel level);

} // namespace kestrin::render
