// Device-independent bitmaps as a module carries them: a BITMAPINFOHEADER,
// a palette and rows of palette indices, bottom-up unless the height is
// negative. Gauges use 8-bit palettised pictures; 24- and 32-bit ones are
// read too, since a host would show them.
#pragma once

#include <cstdint>
#include <filesystem>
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

// Where a bitmap's rows lie in its bytes, its header and palette read and
// every palette index checked: what decoding knows before it writes a pixel.
struct DibLayout {
  int width = 0, height = 0;
  int bits_per_pixel = 0;
  bool top_down = false;
  std::vector<RgbPixel> palette; // 8-bit bitmaps
  std::size_t pixels_at = 0, stride = 0;

  // Row y (the top row 0) of the bitmap's bytes.
  const std::uint8_t* row(const std::vector<std::uint8_t>& bytes, int y) const {
    return bytes.data() + pixels_at + stride * static_cast<std::size_t>(top_down ? y : height - 1 - y);
  }
  // The colours of row y.
  void colours(const std::vector<std::uint8_t>& bytes, int y, RgbPixel* out) const;
};

// The layout, or a one-line reason why the bytes are not a readable bitmap.
std::variant<DibLayout, std::string> read_dib_layout(const std::vector<std::uint8_t>& bytes);

// The picture, or a one-line reason why the bytes are not a readable bitmap.
std::variant<DibImage, std::string> decode_dib(const std::vector<std::uint8_t>& bytes);

// A bitmap file (BITMAPFILEHEADER first) as the packed DIB a resource holds.
std::variant<std::vector<std::uint8_t>, std::string> dib_from_bmp_file(const std::vector<std::uint8_t>& file);
// Whether the bytes begin as a bitmap file does; its packed DIB follows the first kBmpFileHeader bytes.
bool is_bmp_file(const std::vector<std::uint8_t>& file);
constexpr std::size_t kBmpFileHeader = 14;

// A bitmap file on disk (a panel window's background), read within the size
// limit of bitmaps and decoded; or a one-line reason naming the file.
std::variant<DibImage, std::string> read_bmp_file(const std::filesystem::path& path);

} // namespace kestrin
