/*
 * Checks and decodes bitmaps held in memory into rows of RGB pixels, top row first, and gives a
 * refusal back as a string in the result. read_dib_layout() does the checking of sizes, palette
 * and indices up front, so that DibLayout::colours() can read rows without bounds tests; a layout
 * therefore belongs to the very bytes it was read from. A bitmap file on disk goes through
 * read_bmp_file(), loses its file header in dib_from_bmp_file() and then takes the same path
 * through decode_dib().
 */
#include "dib.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/input_file.h"

namespace kestrin {

namespace {

// Reads four bytes, lowest first, with no bounds test: the caller must know that at + 3 lies
// inside. The top byte is widened to unsigned before the shift, as 0x80 << 24 does not fit a
// signed int.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// Also keeps the size arithmetic small: at 32 bits a row is at most 16384 * 4 = 65536 bytes, and
// 16384 such rows are 1 GiB, which a 32-bit size_t still holds.
constexpr std::int64_t kMaxSide = 16384;

// Gives the largest of n bytes, 0 when n is 0. With SSE2 whole blocks of 16 are folded into one
// vector of maxima and the last loop takes the rest: 20 bytes are one block and four single bytes.
// Without SSE2 that loop does it all.
unsigned highest_byte(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  unsigned highest = 0;
#if defined(__SSE2__)
  __m128i m = _mm_setzero_si128();
  // The unaligned load is needed because a row may start at any address.
  for (; i + 16 <= n; i += 16) m = _mm_max_epu8(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
  alignas(16) std::uint8_t lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), m);
  for (const std::uint8_t l : lanes) highest = std::max<unsigned>(highest, l);
#endif
  for (; i < n; ++i) highest = std::max<unsigned>(highest, p[i]);
  return highest;
}

} // namespace

std::variant<DibLayout, std::string> read_dib_layout(const std::vector<std::uint8_t>& b) {
  // The fixed header fields read below all end within these 40 bytes, so this one test covers
  // them.
  if (b.size() < 40) return std::string("truncated bitmap header (" + std::to_string(b.size()) + " bytes)");
  const std::uint32_t header_size = u32(b, 0);
  if (header_size < 40 || header_size > b.size()) return std::string("bad bitmap header size " + std::to_string(header_size));
  const std::int64_t width = static_cast<std::int32_t>(u32(b, 4));
  // The height is signed, and widened to 64 bits so that negating it cannot overflow: -2147483648
  // becomes 2147483648 and is then refused as too large.
  const std::int64_t raw_height = static_cast<std::int32_t>(u32(b, 8));
  const int planes = u16(b, 12);
  const int bits = u16(b, 14);
  const std::uint32_t compression = u32(b, 16);
  const std::uint32_t colours_used = u32(b, 32);
  const bool top_down = raw_height < 0;
  const std::int64_t height = top_down ? -raw_height : raw_height;
  if (planes != 1) return std::string("bad plane count " + std::to_string(planes));
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    return std::string("bad bitmap size " + std::to_string(width) + " x " + std::to_string(raw_height));
  if (bits != 8 && bits != 24 && bits != 32) return std::string("unsupported bit depth " + std::to_string(bits));
  if (compression != 0) return std::string("compressed bitmaps are not supported (compression " + std::to_string(compression) + ")");

  DibLayout layout;
  layout.width = static_cast<int>(width);
  layout.height = static_cast<int>(height);
  layout.bits_per_pixel = bits;
  layout.top_down = top_down;
  // The palette follows the header at its declared size, which may be more than 40.
  std::size_t at = header_size;
  if (bits == 8) {
    // A count of 0 stands for the full 256 colours of an 8-bit bitmap.
    const std::uint32_t count = colours_used == 0 ? 256 : colours_used;
    if (count > 256) return std::string("palette of " + std::to_string(count) + " colours");
    if (at + std::size_t{count} * 4 > b.size()) return std::string("truncated palette");
    // Entries are four bytes, stored blue, green, red and one unused, so they are turned round
    // into RGB here.
    for (std::uint32_t i = 0; i < count; ++i, at += 4) layout.palette.push_back({b[at + 2], b[at + 1], b[at]});
  }
  layout.pixels_at = at;
  // Rows are padded to a multiple of four bytes. At width 5, 8 bits give (40 + 31) / 32 = 2 words
  // or 8 bytes, and 24 bits give (120 + 31) / 32 = 4 words or 16 bytes.
  layout.stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  // The last row must be present with its padding too. The subtraction in the message cannot wrap,
  // because the earlier tests keep at within the buffer.
  if (at + layout.stride * static_cast<std::size_t>(height) > b.size())
    return std::string("truncated pixel data (" + std::to_string(b.size() - at) + " of " +
                       std::to_string(layout.stride * static_cast<std::size_t>(height)) + " bytes)");
  if (bits == 8)
    for (int y = 0; y < layout.height; ++y) {
      // One test per row that every index lies within the palette.
      const unsigned highest = highest_byte(layout.row(b, y), static_cast<std::size_t>(width));
      // colours() looks indices up unchecked and relies on this: a palette of 16 colours admits 15
      // and refuses 16. Padding bytes are not looked at, since only width bytes of each row are
      // tested.
      if (highest >= layout.palette.size()) return std::string("pixel index " + std::to_string(highest) + " beyond the palette");
    }
  return layout;
}

// out must have room for width pixels.
void DibLayout::colours(const std::vector<std::uint8_t>& bytes, int y, RgbPixel* out) const {
  const std::uint8_t* src = row(bytes, y);
  if (bits_per_pixel == 8) {
    for (int x = 0; x < width; ++x) out[x] = palette[src[x]];
    return;
  }
  // Three or four bytes a pixel, stored blue first; the fourth byte of a 32-bit pixel is skipped.
  const int step = bits_per_pixel / 8;
  for (int x = 0; x < width; ++x, src += step) out[x] = {src[2], src[1], src[0]};
}

std::variant<DibImage, std::string> decode_dib(const std::vector<std::uint8_t>& b) {
  auto read = read_dib_layout(b);
  if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
  const DibLayout& layout = std::get<DibLayout>(read);
  DibImage image;
  image.width = layout.width;
  image.height = layout.height;
  image.bits_per_pixel = layout.bits_per_pixel;
  image.palette_size = static_cast<int>(layout.palette.size());
  image.pixels.resize(static_cast<std::size_t>(layout.width) * layout.height);
  // row() does the flipping, so the picture comes out top row first either way: in a bottom-up
  // bitmap of height 3, y = 0 reads stored row 2.
  for (int y = 0; y < layout.height; ++y) layout.colours(b, y, &image.pixels[static_cast<std::size_t>(y) * layout.width]);
  return image;
}

bool is_bmp_file(const std::vector<std::uint8_t>& file) {
  // Asks for at least 14 + 40 = 54 bytes, so what follows the file header is long enough for the
  // smallest header read_dib_layout() takes.
  return file.size() >= kBmpFileHeader + 40 && file[0] == 'B' && file[1] == 'M';
}

std::variant<std::vector<std::uint8_t>, std::string> dib_from_bmp_file(const std::vector<std::uint8_t>& file) {
  if (!is_bmp_file(file)) return std::string("not a bitmap file");
  return std::vector<std::uint8_t>(file.begin() + kBmpFileHeader, file.end());
}

std::variant<DibImage, std::string> read_bmp_file(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  // A file that cannot be read is turned from an exception into the string result that the other
  // failures use.
  try {
    const std::string file = read_input_file(path, kBitmapFile);
    bytes.assign(file.begin(), file.end());
  } catch (const std::runtime_error& e) {
    return std::string(e.what());
  }
  auto packed = dib_from_bmp_file(bytes);
  // Failures of unpacking and of decoding both end up here as a string, so the path is put in
  // front in one place.
  std::variant<DibImage, std::string> decoded = std::string();
  if (auto* dib = std::get_if<std::vector<std::uint8_t>>(&packed)) decoded = decode_dib(*dib);
  else decoded = std::get<std::string>(packed);
  if (auto* why = std::get_if<std::string>(&decoded)) return path.string() + ": " + *why;
  return decoded;
}

} // namespace kestrin
