#include "image.h"

#include "files/output_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include <zlib.h>

#include "row_deflater.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kestrin::render {

namespace {

// One row as straight RGBA bytes. Drawn panels are nearly all opaque, so a
// pixel of full or no alpha is copied as it is and only the rest divided.
void straight_row(const Pixel* in, int width, std::uint8_t* out) {
  std::memcpy(out, in, static_cast<std::size_t>(width) * sizeof(Pixel));
  for (int x = 0; x < width; ++x) {
    const unsigned a = alpha(in[x]);
    if (a == 255 || a == 0) continue;
    std::uint8_t* o = out + 4 * x;
    for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>(std::min(255u, (o[c] * 255u + a / 2) / a));
  }
}

} // namespace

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
  for (int y = 0; y < image.height(); ++y)
    straight_row(image.row(y), image.width(), out.data() + static_cast<std::size_t>(y) * image.width() * 4);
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

void put_u32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
  out.append(bytes, 4);
}

void put_chunk(std::string& out, const char* type, const std::uint8_t* data, std::size_t size) {
  put_u32(out, static_cast<std::uint32_t>(size));
  out.append(type, 4);
  out.append(reinterpret_cast<const char*>(data), size);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size)); // no data: zlib would start the sum afresh
  put_u32(out, static_cast<std::uint32_t>(crc));
}

} // namespace

std::string encode_png(const Image& image) {
  const int width = image.width(), height = image.height();
  if (width == 0 || height == 0) return {};
  // A panel is opaque throughout: then RGB, a quarter less to compress.
  bool opaque = true;
  for (int y = 0; y < height && opaque; ++y) {
    const Pixel* r = image.row(y);
    Pixel all = 0xFF000000u;
    for (int x = 0; x < width; ++x) all &= r[x];
    opaque = all == 0xFF000000u;
  }
  const int channels = opaque ? 3 : 4;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * channels;

  // Rows unfiltered: a panel's flat colours repeat along each row and from
  // one row to the next, which the row deflater finds in one quick pass.
  RowDeflater deflater(row_bytes + 1, static_cast<std::size_t>(channels));
  std::vector<std::uint8_t> row(row_bytes + 2, 0); // filter byte 0 (none), the row, a spare byte
  for (int y = 0; y < height; ++y) {
    const Pixel* in = image.row(y);
    if (opaque) // R, G, B of each word: four bytes stored, the fourth overwritten by the next pixel
      for (int x = 0; x < width; ++x) std::memcpy(row.data() + 1 + 3 * x, &in[x], 4);
    else
      straight_row(in, width, row.data() + 1);
    deflater.add_row(row.data());
  }
  const std::string compressed = deflater.finish();

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::uint8_t header[13] = {};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (24 - 8 * i));
    header[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (24 - 8 * i));
  }
  header[8] = 8;                 // bits per channel
  header[9] = opaque ? 2 : 6;    // RGB or RGBA
  png.reserve(compressed.size() + 64);
  put_chunk(png, "IHDR", header, sizeof header);
  put_chunk(png, "IDAT", reinterpret_cast<const std::uint8_t*>(compressed.data()), compressed.size());
  put_chunk(png, "IEND", nullptr, 0);
  return png;
}

std::optional<std::string> write_png(const std::filesystem::path& path, const Image& image) {
  if (image.width() == 0 || image.height() == 0) return "cannot write an empty picture to " + path.string();
  const std::string png = encode_png(image);
  if (png.empty()) return "cannot encode " + path.string();
  try {
    write_output_file(path, png);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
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
