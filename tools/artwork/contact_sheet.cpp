/*
 * Draws every picture of the given sets onto one PNG, enlarged and captioned. A first pass only
 * assigns positions, because the sheet's height must be known before its canvas can be made. The
 * second writes the titles, draws each picture on a canvas of its own and copies it over pixel by
 * pixel. The placed entries point into the caller's sets, which must stay alive throughout.
 */
#include "contact_sheet.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace artwork {

namespace {

constexpr int kMargin = 12;
// Height reserved both for a set's title and for the caption under each row.
constexpr int kLabel = 30;
constexpr int kSheetWidth = 1800;
constexpr Rgb kPaper{58, 62, 70};
constexpr Rgb kInk{230, 230, 230};

// The longer side decides: up to 64 pixels is shown at 4x, up to 200 at 2x, and larger at its own
// size.
int zoom_for(const Picture& p) { return std::max(p.width, p.height) <= 64 ? 4 : std::max(p.width, p.height) <= 200 ? 2 : 1; }

} // namespace

void write_contact_sheet(const std::vector<const PictureSet*>& sets, const std::filesystem::path& path) {
  // Lay out: one band per set, pictures left to right, wrapping.
  struct Placed {
    const Picture* picture;
    int x, y, zoom;
  };
  std::vector<Placed> placed;
  std::vector<std::pair<const PictureSet*, int>> titles;
  int y = kMargin;
  for (const PictureSet* set : sets) {
    titles.push_back({set, y});
    y += kLabel;
    int x = kMargin, row_height = 0;
    for (const Picture& p : set->pictures) {
      const int z = zoom_for(p);
      // The second condition keeps a picture too wide for the sheet from wrapping at the start of
      // a row, which would only add an empty one.
      if (x + p.width * z > kSheetWidth - kMargin && x > kMargin) x = kMargin, y += row_height + kLabel, row_height = 0;
      placed.push_back({&p, x, y, z});
      // Narrow pictures still take 110 pixels, leaving room for the caption.
      x += std::max(p.width * z, 110) + kMargin;
      row_height = std::max(row_height, p.height * z);
    }
    y += row_height + kLabel + kMargin;
  }
  Canvas sheet(kSheetWidth, y, kPaper);
  for (auto& [set, ty] : titles) {
    std::string title = std::string(set->name) + "  (";
    for (std::size_t i = 0; i < set->deliverables.size(); ++i) title += (i ? ", " : "") + std::string(set->deliverables[i]);
    title += ")";
    sheet.text(title, {double(kMargin), ty + 12.0}, 11, kInk, Align::left);
  }
  for (const Placed& pl : placed) {
    Canvas picture(pl.picture->width, pl.picture->height);
    pl.picture->draw(picture);
    for (int py = 0; py < picture.height() * pl.zoom; ++py)
      for (int px = 0; px < picture.width() * pl.zoom; ++px) {
        Rgb c = picture.at(px / pl.zoom, py / pl.zoom);
        if (c == kTransparent) c = ((px / 8 + py / 8) % 2) ? Rgb{96, 96, 96} : Rgb{128, 128, 128};
        else if (c == kWindow) c = Rgb{90, 0, 90};
        sheet.set(pl.x + px, pl.y + py, c);
      }
    const std::string label = std::to_string(pl.picture->id) + "  " + std::to_string(pl.picture->width) + "x" +
                              std::to_string(pl.picture->height);
    sheet.text(label, {double(pl.x), pl.y + pl.picture->height * pl.zoom + 11.0}, 8, kInk, Align::left, false);
  }
  std::vector<std::uint8_t> rgb;
  rgb.reserve(sheet.pixels().size() * 3);
  for (Rgb c : sheet.pixels()) rgb.push_back(c.r), rgb.push_back(c.g), rgb.push_back(c.b);
  // The last argument is the bytes per row, with no padding; a zero return means the write failed.
  if (!stbi_write_png(path.c_str(), sheet.width(), sheet.height(), 3, rgb.data(), sheet.width() * 3))
    throw std::runtime_error("cannot write " + path.string());
}

} // namespace artwork
