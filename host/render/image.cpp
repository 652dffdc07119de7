#include "image.h"

#include <cstring>
#include <fstream>
#include <iterator>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kestrin::render {

Image::Image(int width, int height, Pixel fill_with)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_ + 2) * static_cast<std::size_t>(height_ + 2), 0) {
  if (fill_with != 0) fill(fill_with);
}

void Image::fill(Pixel p) { fill(bounds(), p); }

void Image::fill(const Rect& r, Pixel p) {
  const Rect c = r.intersect(bounds());
  if (c.empty()) return;
  for (int y = c.y0; y < c.y1; ++y) std::fill(row(y) + c.x0, row(y) + c.x1, p);
}

void Image::copy_from(const Image& other, const Rect& r) {
  const Rect c = r.intersect(bounds()).intersect(other.bounds());
  if (c.empty()) return;
  for (int y = c.y0; y < c.y1; ++y)
    std::memcpy(row(y) + c.x0, other.row(y) + c.x0, static_cast<std::size_t>(c.width()) * sizeof(Pixel));
}

std::vector<std::uint8_t> straight_rgba(const Image& image) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(image.width()) * image.height() * 4);
  std::uint8_t* o = out.data();
  for (int y = 0; y < image.height(); ++y) {
    const Pixel* r = image.row(y);
    for (int x = 0; x < image.width(); ++x, o += 4) {
      const Pixel p = r[x];
      const unsigned a = alpha(p);
      if (a == 255 || a == 0) {
        o[0] = static_cast<std::uint8_t>(red(p));
        o[1] = static_cast<std::uint8_t>(green(p));
        o[2] = static_cast<std::uint8_t>(blue(p));
      } else {
        o[0] = static_cast<std::uint8_t>(std::min(255u, (red(p) * 255 + a / 2) / a));
        o[1] = static_cast<std::uint8_t>(std::min(255u, (green(p) * 255 + a / 2) / a));
        o[2] = static_cast<std::uint8_t>(std::min(255u, (blue(p) * 255 + a / 2) / a));
      }
      o[3] = static_cast<std::uint8_t>(a);
    }
  }
  return out;
}

Image image_from_straight_rgba(int width, int height, const std::uint8_t* rgba) {
  Image image(width, height);
  for (int y = 0; y < height; ++y) {
    Pixel* r = image.row(y);
    for (int x = 0; x < width; ++x, rgba += 4) {
      const unsigned a = rgba[3];
      r[x] = pixel((rgba[0] * a + 127) / 255, (rgba[1] * a + 127) / 255, (rgba[2] * a + 127) / 255, a);
    }
  }
  return image;
}

namespace {

void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

} // namespace

std::optional<std::string> write_png(const std::filesystem::path& path, const Image& image) {
  if (image.width() == 0 || image.height() == 0) return "cannot write an empty picture to " + path.string();
  const std::vector<std::uint8_t> rgba = straight_rgba(image);
  std::vector<std::uint8_t> png;
  if (!stbi_write_png_to_func(append_bytes, &png, image.width(), image.height(), 4, rgba.data(), image.width() * 4))
    return "cannot encode " + path.string();
  std::ofstream out(path, std::ios::binary);
  if (!out) return "cannot write " + path.string();
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  if (!out) return "cannot write " + path.string();
  return std::nullopt;
}

std::optional<Image> read_png(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int width = 0, height = 0, channels = 0;
  stbi_uc* rgba = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
  if (rgba == nullptr) return std::nullopt;
  Image image = image_from_straight_rgba(width, height, rgba);
  stbi_image_free(rgba);
  return image;
}

} // namespace kestrin::render
