// Device-independent bitmaps as a module carries them: a BITMAPINFOHEADER,
// a palette and rows of palette indices, bottom-up unless the height is
// negative. Gauges use 8-bit palettised pictures; 24- and 32-bit ones are
// read too, since a host would show them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kestrin {

struct RgbPixel {
  std::uint8_t r, g, b;
  friend bool operator==(RgbPixel, RgbPixel) = default;
};

struct DibImage {
  int width = 0, height = 0;
  int bits_per_pixel = 0;
  int palette_size = 0;
  std::vector<RgbPixel> pixels; // width x height, top row first
};

// The picture, or a one-line reason why the bytes are not a readable bitmap.
std::variant<DibImage, std::string> decode_dib(const std::vector<std::uint8_t>& bytes);

// A bitmap file (BITMAPFILEHEADER first) as the packed DIB a resource holds.
std::variant<std::vector<std::uint8_t>, std::string> dib_from_bmp_file(const std::vector<std::uint8_t>& file);

} // namespace kestrin
