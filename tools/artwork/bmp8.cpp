/*
 * Turns a canvas into the bytes of an 8-bit BMP. One pass gathers colours and pixel counts,
 * merging then brings the palette down to 256 entries, and headers, colour table and rows are
 * appended in file order. The palette must be final before the headers, because its size sets the
 * pixel offset and file size.
 */
#include "bmp8.h"

#include <algorithm>
#include <limits>
#include <map>

namespace artwork {

namespace {

void put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(v & 0xff);
  out.push_back((v >> 8) & 0xff);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xff);
}

int distance2(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

std::uint32_t key(Rgb c) { return (c.r << 16) | (c.g << 8) | c.b; }

} // namespace

std::vector<std::uint8_t> encode_bmp8(const Canvas& canvas) {
  // Palette in order of first appearance, black first.
  std::vector<Rgb> palette{kTransparent};
  std::map<std::uint32_t, std::size_t> count;
  for (Rgb c : canvas.pixels()) {
    // Only a colour's first sighting appends it; black is counted but not appended again, as it
    // already holds index 0.
    if (count[key(c)]++ == 0 && !(c == kTransparent)) palette.push_back(c);
  }
  std::map<std::uint32_t, Rgb> remap;
  while (palette.size() > 256) {
    std::size_t rarest = 0;
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    // The strict comparison picks the earliest of equally rare colours. At most two entries are
    // keys, so a palette above 256 always has one to give up.
    for (std::size_t i = 0; i < palette.size(); ++i)
      if (!is_key(palette[i]) && count[key(palette[i])] < fewest) fewest = count[key(palette[i])], rarest = i;
    const Rgb gone = palette[rarest];
    palette.erase(palette.begin() + static_cast<long>(rarest));
    std::size_t nearest = 0;
    int best = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette.size(); ++i)
      if (!is_key(palette[i]) && distance2(palette[i], gone) < best) best = distance2(palette[i], gone), nearest = i;
    // The surviving colour inherits the pixels, so later rounds weigh it by its merged count.
    count[key(palette[nearest])] += fewest;
    // Redirects earlier merges into the colour now leaving, so a single lookup suffices: with A
    // merged into B and then B into C, A maps to C.
    for (auto& [from, to] : remap)
      if (to == gone) to = palette[nearest];
    remap[key(gone)] = palette[nearest];
  }
  std::map<std::uint32_t, std::uint8_t> index;
  for (std::size_t i = 0; i < palette.size(); ++i) index[key(palette[i])] = static_cast<std::uint8_t>(i);
  auto index_of = [&](Rgb c) {
    auto it = remap.find(key(c));
    return index[key(it != remap.end() ? it->second : c)];
  };

  const int w = canvas.width(), h = canvas.height();
  // Rows are padded to a multiple of four bytes, so a width of 90 takes 92.
  const int stride = (w + 3) & ~3;
  const std::uint32_t palette_bytes = static_cast<std::uint32_t>(palette.size()) * 4;
  // File header, info header, then four bytes per colour: 256 colours put the pixels at 1078.
  const std::uint32_t pixel_offset = 14 + 40 + palette_bytes;
  const std::uint32_t image_bytes = static_cast<std::uint32_t>(stride) * h;
  std::vector<std::uint8_t> out;
  out.reserve(pixel_offset + image_bytes);
  out.push_back('B'), out.push_back('M');
  put32(out, pixel_offset + image_bytes);
  put32(out, 0);
  put32(out, pixel_offset);
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(w));
  put32(out, static_cast<std::uint32_t>(h)); // bottom-up rows
  put16(out, 1);
  put16(out, 8);
  put32(out, 0); // no compression
  put32(out, image_bytes);
  put32(out, 2835), put32(out, 2835); // 72 dpi
  put32(out, static_cast<std::uint32_t>(palette.size()));
  put32(out, 0);
  for (Rgb c : palette) out.push_back(c.b), out.push_back(c.g), out.push_back(c.r), out.push_back(0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) out.push_back(index_of(canvas.at(x, y)));
    for (int x = w; x < stride; ++x) out.push_back(0);
  }
  return out;
}

} // namespace artwork
