/*
 * Holds the pixel work behind Image and carries pictures to and from PNG. Pixels are premultiplied
 * in memory and straight in a file, so encoding undoes the multiplication and
 * image_from_straight_rgba applies it again on the way in. write_png runs encode_png and hands the
 * finished bytes to write_output_file; read_png decodes through stb_image. The encoder builds the
 * whole file in one string, chunk by chunk, and relies on offsets into that string to fill in
 * lengths and check sums.
 */
#include "image.h"

#include "files/output_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "check_sums.h"
#include "png_rows.h"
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

// Two extra columns and rows hold the transparent border: a 3 by 2 image has 5 * 4 = 20 words, and
// row(0) points at word 6. A negative size counts as 0. The fill reaches the interior only, so the
// border stays 0.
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

// Clipped to both images, so r may reach outside either. Copying goes row by row because the
// strides differ when the widths do.
void Image::copy_from(const Image& other, const Rect& r) {
  const Rect c = r.intersect(bounds()).intersect(other.bounds());
  if (c.empty()) return;
  for (int y = c.y0; y < c.y1; ++y)
    std::memcpy(row(y) + c.x0, other.row(y) + c.x0, static_cast<std::size_t>(c.width()) * sizeof(Pixel));
}

std::vector<std::uint8_t> straight_rgba(const Image& image) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(image.width()) * image.height() * 4);
  for (int y = 0; y < image.height(); ++y)
    straight_row(image.row(y), image.width(), out.data() + static_cast<std::size_t>(y) * image.width() * 4, vector_level());
  return out;
}

Image image_from_straight_rgba(int width, int height, const std::uint8_t* rgba) {
  Image image(width, height);
  for (int y = 0; y < height; ++y) {
    Pixel* r = image.row(y);
    for (int x = 0; x < width; ++x, rgba += 4) {
      const unsigned a = rgba[3];
      // Adding 127 before dividing by 255 rounds to nearest: channel 200 at alpha 128 gives 25727
      // / 255 = 100. Alpha 255 leaves a channel unchanged, and alpha 0 gives the all-zero
      // transparent pixel.
      r[x] = pixel((rgba[0] * a + 127) / 255, (rgba[1] * a + 127) / 255, (rgba[2] * a + 127) / 255, a);
    }
  }
  return image;
}

namespace {

// PNG stores its numbers with the highest byte first, whatever the machine's own order.
void put_u32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
  out.append(bytes, 4);
}

// The chunk's length and type, then its data, appended to out; and its check sum, over the type and the data.
void open_chunk(std::string& out, std::uint32_t size, const char* type) {
  put_u32(out, size);
  out.append(type, 4);
}
// start is the offset of the chunk's length field, and + 4 steps over it. The sum runs to the end
// of out, so call this once the chunk's data is complete and before anything else is appended.
void close_chunk(std::string& out, std::size_t start) {
  put_u32(out, update_crc32(0, reinterpret_cast<const std::uint8_t*>(out.data()) + start + 4, out.size() - start - 4));
}

} // namespace

std::string encode_png(const Image& image, VectorLevel level) {
  const int width = image.width(), height = image.height();
  if (width == 0 || height == 0) return {};
  std::string png;
  // Taken for opaque (a panel is, throughout): then RGB, a quarter less to
  // compress. At the first row that is not, the picture is begun again as RGBA.
  for (const bool opaque : {true, false}) {
    const int channels = opaque ? 3 : 4;
    // The extra byte is the row's filter type: 100 opaque pixels take 301 bytes.
    const std::size_t row_bytes = static_cast<std::size_t>(width) * channels + 1;
    // Assigning, not appending, discards what an abandoned RGB attempt left behind.
    png.assign("\x89PNG\r\n\x1a\n", 8);
    png.reserve(row_bytes * height / 8 + 1024); // more than most pictures need
    std::uint8_t header[13] = {};
    for (int i = 0; i < 4; ++i) {
      header[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (24 - 8 * i));
      header[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (24 - 8 * i));
    }
    header[8] = 8;              // bits per channel
    header[9] = opaque ? 2 : 6; // RGB or RGBA
    std::size_t start = png.size();
    open_chunk(png, sizeof header, "IHDR");
    png.append(reinterpret_cast<const char*>(header), sizeof header);
    close_chunk(png, start);

    start = png.size();
    open_chunk(png, 0, "IDAT"); // its length once known
    // Rows unfiltered: a panel's flat colours repeat along each row and from
    // one row to the next, which the row deflater finds in one quick pass.
    RowDeflater deflater(width, channels, png, level);
    bool as_taken = true;
    for (int y = 0; y < height && as_taken; ++y) {
      std::uint8_t* row = deflater.row();
      row[0] = 0; // filter: none
      if (opaque)
        as_taken = rgb_png_row(image.row(y), image.row(y - 1), width, row + 1, deflater.same_as_left(),
                               deflater.same_as_above(), level);
      else
        rgba_png_row(image.row(y), image.row(y - 1), width, row + 1, deflater.same_as_left(), deflater.same_as_above(),
                     level);
      // A row that turned out not to be opaque is never added; the loop ends and the RGBA pass
      // starts from row 0.
      if (as_taken) deflater.add_row();
    }
    if (!as_taken) continue;
    deflater.finish();
    // Taken after finish and before the check sum is appended, so that only the compressed data
    // counts; the 8 is the chunk's length and type.
    const std::uint32_t size = static_cast<std::uint32_t>(png.size() - start - 8);
    for (int i = 0; i < 4; ++i) png[start + i] = static_cast<char>(size >> (24 - 8 * i));
    close_chunk(png, start);

    start = png.size();
    open_chunk(png, 0, "IEND");
    close_chunk(png, start);
    break;
  }
  return png;
}

std::string encode_png(const Image& image) { return encode_png(image, vector_level()); }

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
  // The final 4 asks for RGBA whatever channels the file has, which is the layout
  // image_from_straight_rgba steps through.
  stbi_uc* rgba = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
  if (rgba == nullptr) return std::nullopt;
  Image image = image_from_straight_rgba(width, height, rgba);
  // The Image has its own copy by now, so stb's buffer can go.
  stbi_image_free(rgba);
  return image;
}

} // namespace kestrin::render
