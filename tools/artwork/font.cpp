/*
 * Turns a line of text into an 8-bit coverage image with stb_truetype. render_text fetches a face
 * through font(), which loads it on first use and keeps it for later calls, then measures the
 * text, sizes the image and adds the glyphs in one by one. STB_TRUETYPE_IMPLEMENTATION puts the
 * library's function bodies into this translation unit, so defining it in a second one would clash
 * at link time.
 */
#include "font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace artwork {

std::string font_path(bool bold) {
  const char* dir = std::getenv("KESTRIN_FONT_DIR");
  std::string base = dir ? dir : "/usr/share/fonts/truetype/liberation";
  return base + (bold ? "/LiberationSans-Bold.ttf" : "/LiberationSans-Regular.ttf");
}

namespace {

struct Font {
  // info keeps a pointer into these bytes, so they must not move or change once stbtt_InitFont has
  // run.
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  double cap_height_units = 0;
};

const Font& font(bool bold) {
  static Font fonts[2];
  Font& f = fonts[bold ? 1 : 0];
  if (!f.data.empty()) return f;
  const std::string path = font_path(bold);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open font " + path);
  unsigned char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) f.data.insert(f.data.end(), buf, buf + n);
  std::fclose(file);
  if (!stbtt_InitFont(&f.info, f.data.data(), stbtt_GetFontOffsetForIndex(f.data.data(), 0)))
    throw std::runtime_error("not a TrueType font: " + path);
  int x0, y0, x1, y1;
  stbtt_GetCodepointBox(&f.info, 'H', &x0, &y0, &x1, &y1);
  // Top of the H box in unscaled font units, y upwards: the divisor that turns a capital height in
  // pixels into a scale.
  f.cap_height_units = y1;
  return f;
}

} // namespace

TextImage render_text(std::string_view text, double size, bool bold) {
  const Font& f = font(bold);
  const float scale = static_cast<float>(size / f.cap_height_units);
  int ascent, descent, gap;
  stbtt_GetFontVMetrics(&f.info, &ascent, &descent, &gap);
  const int pad = 2;
  // The baseline row. Glyph boxes are placed relative to it, and descent is negative, hence the
  // sign change below.
  const int top = static_cast<int>(std::ceil(ascent * scale)) + pad;
  const int height = top + static_cast<int>(std::ceil(-descent * scale)) + pad;

  // Pen positions, whole-pixel per glyph so stems stay sharp.
  double pen = 0;
  std::vector<double> pens;
  for (std::size_t i = 0; i < text.size(); ++i) {
    pens.push_back(pen);
    int adv, lsb;
    stbtt_GetCodepointHMetrics(&f.info, static_cast<unsigned char>(text[i]), &adv, &lsb);
    pen += std::round(adv * scale);
    if (i + 1 < text.size())
      pen += std::round(stbtt_GetCodepointKernAdvance(&f.info, static_cast<unsigned char>(text[i]),
                                                      static_cast<unsigned char>(text[i + 1])) * scale);
  }
  TextImage img;
  img.origin_x = pad;
  img.advance = pen;
  img.width = static_cast<int>(std::ceil(pen)) + 2 * pad + 2;
  img.height = height;
  // Half a capital above the baseline: with top 20 and size 14 this is row 13.
  img.cap_centre_y = top - size / 2.0;
  img.alpha.assign(static_cast<std::size_t>(img.width) * img.height, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int cp = static_cast<unsigned char>(text[i]);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(&f.info, cp, scale, scale, &x0, &y0, &x1, &y1);
    const int gw = x1 - x0, gh = y1 - y0;
    // A space has no box to draw; its advance is already in pens.
    if (gw <= 0 || gh <= 0) continue;
    std::vector<unsigned char> glyph(static_cast<std::size_t>(gw) * gh);
    stbtt_MakeCodepointBitmap(&f.info, glyph.data(), gw, gh, gw, scale, scale, cp);
    const int gx = pad + static_cast<int>(pens[i]) + x0, gy = top + y0;
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) {
        const int tx = gx + x, ty = gy + y;
        if (tx < 0 || ty < 0 || tx >= img.width || ty >= img.height) continue;
        std::uint8_t& a = img.alpha[static_cast<std::size_t>(ty) * img.width + tx];
        // Neighbouring glyphs can overlap, so coverage adds up and stops at 255: 200 + 100 gives
        // 255, not a wrapped 44.
        a = static_cast<std::uint8_t>(std::min(255, a + glyph[static_cast<std::size_t>(y) * gw + x]));
      }
  }
  return img;
}

} // namespace artwork
