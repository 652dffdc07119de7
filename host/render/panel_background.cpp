#include "panel_background.h"

#include <cmath>

#include "panel/module_manifest.h"

namespace kestrin::render {

namespace {

constexpr int kLetteringHeight = 13;
constexpr int kNeighbourGap = 45; // pixels between gauges of one plate, at most

constexpr Pixel kPanelTop = pixel(60, 64, 69);
constexpr Pixel kPanelBottom = pixel(45, 48, 52);
constexpr Pixel kBezel = pixel(30, 32, 35);
constexpr Pixel kBezelEdge = pixel(78, 82, 88);
constexpr Pixel kScreen = pixel(6, 7, 9);
constexpr Pixel kCase = pixel(27, 29, 31);
constexpr Pixel kScrew = pixel(88, 92, 97);
constexpr Pixel kLettering = pixel(168, 174, 180);
constexpr Pixel kPlate = pixel(40, 43, 47);
constexpr Pixel kPlateEdge = pixel(70, 74, 80);
constexpr Pixel kTitle = pixel(128, 134, 140);

Pixel mix(Pixel a, Pixel b, double t) {
  auto m = [t](unsigned x, unsigned y) { return static_cast<unsigned>(std::lround(x + (static_cast<double>(y) - x) * t)); };
  return pixel(m(red(a), red(b)), m(green(a), green(b)), m(blue(a), blue(b)));
}

Pixel with_coverage(Pixel c, double coverage) {
  const auto a = static_cast<unsigned>(std::lround(std::clamp(coverage, 0.0, 1.0) * 255));
  return pixel(red(c) * a / 255, green(c) * a / 255, blue(c) * a / 255, a);
}

// A filled rounded rectangle, its edge anti-aliased by the distance to it.
void rounded_rect(Image& image, double x0, double y0, double x1, double y1, double radius, Pixel colour) {
  const Rect area = Rect{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                         static_cast<int>(std::ceil(x1)), static_cast<int>(std::ceil(y1))}
                        .intersect(image.bounds());
  // Paints one pixel; true when it is fully covered and takes the colour as it is.
  auto paint = [&](int x, int y) {
    const double px = x + 0.5, py = y + 0.5;
    const double dx = std::max({x0 + radius - px, px - (x1 - radius), 0.0});
    const double dy = std::max({y0 + radius - py, py - (y1 - radius), 0.0});
    const double coverage = (dx > 0 && dy > 0) ? 0.5 - (std::hypot(dx, dy) - radius)
                                               : std::min(0.5 + std::min({px - x0, x1 - px, py - y0, y1 - py}), 1.0);
    if (coverage >= 1.0 && alpha(colour) == 255) {
      image.set(x, y, colour);
      return true;
    }
    if (coverage > 0) image.set(x, y, over(image.at(x, y), with_coverage(colour, coverage)));
    return false;
  };
  // The fully covered pixels of a row are one run: the edges are painted
  // pixel by pixel from each end, the run between them filled.
  for (int y = area.y0; y < area.y1; ++y) {
    int a = area.x0;
    while (a < area.x1 && !paint(a, y)) ++a;
    int b = area.x1 - 1;
    while (b > a && !paint(b, y)) --b;
    if (b > a + 1) std::fill(image.row(y) + a + 1, image.row(y) + b, colour);
  }
}

void disc(Image& image, double cx, double cy, double r, Pixel colour) {
  const Rect area = Rect{static_cast<int>(cx - r) - 1, static_cast<int>(cy - r) - 1, static_cast<int>(cx + r) + 2,
                         static_cast<int>(cy + r) + 2}
                        .intersect(image.bounds());
  for (int y = area.y0; y < area.y1; ++y)
    for (int x = area.x0; x < area.x1; ++x) {
      const double coverage = r + 0.5 - std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (coverage > 0) image.set(x, y, over(image.at(x, y), with_coverage(colour, coverage)));
    }
}

void screen_behind(Image& image, const Rect& r) {
  constexpr double bezel = 9;
  rounded_rect(image, r.x0 - bezel - 1, r.y0 - bezel - 1, r.x1 + bezel + 1, r.y1 + bezel + 1, 7, kBezelEdge);
  rounded_rect(image, r.x0 - bezel, r.y0 - bezel, r.x1 + bezel, r.y1 + bezel, 6, kBezel);
  image.fill(r, kScreen);
}

void case_behind(Image& image, const Rect& r) {
  const double inset = 2, radius = std::min(r.width(), r.height()) * 0.12;
  rounded_rect(image, r.x0 + inset - 1, r.y0 + inset - 1, r.x1 - inset + 1, r.y1 - inset + 1, radius + 1, kBezelEdge);
  rounded_rect(image, r.x0 + inset, r.y0 + inset, r.x1 - inset, r.y1 - inset, radius, kCase);
  // Four screw heads in the corners the round face leaves free.
  const double s = radius * 0.55 + inset + 3;
  for (const double cx : {r.x0 + s, r.x1 - s})
    for (const double cy : {r.y0 + s, r.y1 - s}) disc(image, cx, cy, 2.6, kScrew);
}

// Gauges of one group side by side on a row, and the plate they share.
struct Plate {
  std::string_view title;
  Rect gauges;
  int count = 1;
};

int group_size(std::string_view group) {
  int n = 0;
  for (const ModuleRow& row : module_manifest()) n += row.group == group;
  return n;
}

std::vector<Plate> plates_of(std::span<const PlacedGauge> gauges) {
  std::vector<Plate> plates;
  for (const PlacedGauge& g : gauges) {
    // A module's plate, its screen or case and its label are its row of the module list.
    const ModuleRow* p = find_module_row(g.module);
    if (!p || p->group.empty()) continue;
    const int cy = (g.rect.y0 + g.rect.y1) / 2;
    Plate* joined = nullptr;
    for (Plate& plate : plates) {
      const bool same_row = cy >= plate.gauges.y0 && cy < plate.gauges.y1;
      const bool near = g.rect.x0 <= plate.gauges.x1 + kNeighbourGap && g.rect.x1 >= plate.gauges.x0 - kNeighbourGap;
      if (plate.title == p->group && same_row && near) joined = &plate;
    }
    if (joined) {
      joined->gauges = {std::min(joined->gauges.x0, g.rect.x0), std::min(joined->gauges.y0, g.rect.y0),
                        std::max(joined->gauges.x1, g.rect.x1), std::max(joined->gauges.y1, g.rect.y1)};
      ++joined->count;
    } else
      plates.push_back({p->group, g.rect});
  }
  // A gauge left alone of its group (the others not built) is no group: no plate names one around it.
  std::erase_if(plates, [](const Plate& plate) { return plate.count == 1 && group_size(plate.title) > 1; });
  return plates;
}

void plate_behind(Image& image, const Plate& plate, Face* face) {
  const Rect& r = plate.gauges;
  const double x0 = r.x0 - 14, y0 = r.y0 - 18, y1 = r.y1 + 20;
  // The plate is at least as wide as its title.
  const double x1 = std::max<double>(r.x1 + 14, face ? x0 + 12 + face->advance(plate.title, kLetteringHeight) : 0);
  rounded_rect(image, x0 - 1, y0 - 1, x1 + 1, y1 + 1, 5, kPlateEdge);
  rounded_rect(image, x0, y0, x1, y1, 4, kPlate);
  if (face) face->draw(Target{&image, 0, 0, image.bounds()}, plate.title, static_cast<int>(x0) + 6,
                       static_cast<int>(y0) + 2, kLetteringHeight, kTitle);
}

} // namespace

std::string_view panel_label(std::string_view module) {
  const ModuleRow* p = find_module_row(module);
  return p ? p->label : std::string_view{};
}

void paint_panel_background(Image& panel, std::span<const PlacedGauge> gauges, Face* face) {
  const int h = std::max(panel.height() - 1, 1);
  for (int y = 0; y < panel.height(); ++y) {
    const Pixel c = mix(kPanelTop, kPanelBottom, static_cast<double>(y) / h);
    std::fill(panel.row(y), panel.row(y) + panel.width(), c);
  }
  for (const PlacedGauge& g : gauges) {
    const ModuleRow* p = find_module_row(g.module);
    if (!p) continue;
    if (p->behind == "screen") screen_behind(panel, g.rect);
    if (p->behind == "case") case_behind(panel, g.rect);
  }
  for (const Plate& plate : plates_of(gauges)) plate_behind(panel, plate, face);
  if (face == nullptr) return;
  const Target target{&panel, 0, 0, panel.bounds()};
  for (const PlacedGauge& g : gauges) {
    const std::string_view label = panel_label(g.module);
    if (label.empty()) continue;
    const int x = (g.rect.x0 + g.rect.x1) / 2 - face->advance(label, kLetteringHeight) / 2;
    face->draw(target, label, x, g.rect.y1 + 3, kLetteringHeight, kLettering);
  }
}

} // namespace kestrin::render
