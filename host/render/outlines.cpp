#include "outlines.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "panel/mouse_areas.h"

namespace kestrin::render {

namespace {

constexpr int kLabelHeight = 12;
constexpr Pixel kLabelBacking = pixel(0, 0, 0, 170);
constexpr Pixel kMouseColour = pixel(255, 214, 0);
constexpr Pixel kNeverReachedColour = pixel(255, 70, 90);

// A frame drawn three pixels on, three off, around its edge.
void draw_dashed_frame(const Target& t, const Rect& r, Pixel colour) {
  if (r.empty()) return;
  const Rect clip = t.gauge_clip();
  auto dot = [&](int x, int y) {
    if ((x + y) / 3 % 2 != 0 || x < clip.x0 || y < clip.y0 || x >= clip.x1 || y >= clip.y1) return;
    Pixel& p = t.image->row(y + t.origin_y)[x + t.origin_x];
    p = over_pixel(p, colour);
  };
  // Only what the clip shows is walked: a box may be far larger than the panel.
  for (int x = std::max(r.x0, clip.x0); x < std::min(r.x1, clip.x1); ++x) dot(x, r.y0), dot(x, r.y1 - 1);
  for (int y = std::max(r.y0 + 1, clip.y0); y < std::min(r.y1 - 1, clip.y1); ++y) dot(r.x0, y), dot(r.x1 - 1, y);
}

// Each kind's outline colour.
struct KindColour {
  Pixel operator()(const ELEMENT_STATIC_IMAGE*) const { return pixel(150, 150, 150); }
  Pixel operator()(const ELEMENT_NEEDLE*) const { return pixel(255, 90, 90); }
  Pixel operator()(const ELEMENT_STRING*) const { return pixel(90, 230, 110); }
  Pixel operator()(const ELEMENT_SLIDER*) const { return pixel(240, 110, 240); }
  Pixel operator()(const ELEMENT_ICON*) const { return pixel(255, 160, 60); }
  Pixel operator()(const ELEMENT_MOVING_IMAGE*) const { return pixel(80, 210, 255); }
  Pixel operator()(const ELEMENT_SPRITE*) const { return pixel(120, 140, 255); }
  Pixel operator()(UnknownElement) const { return pixel(255, 255, 255); }
};

Pixel dimmed(Pixel p) { return pixel(red(p) / 2, green(p) / 2, blue(p) / 2, 128); }

// Gauge pixels to the panel pixels of a gauge drawn at its placed size.
Rect on_panel(const PlacedGauge& g, const Rect& r) {
  const double sx = g.view.width > 0 ? static_cast<double>(g.rect.width()) / g.view.width : 1;
  const double sy = g.view.height > 0 ? static_cast<double>(g.rect.height()) / g.view.height : 1;
  auto fx = [&](int x) { return g.rect.x0 + static_cast<int>(std::floor(x * sx)); };
  auto fy = [&](int y) { return g.rect.y0 + static_cast<int>(std::floor(y * sy)); };
  auto cx = [&](int x) { return g.rect.x0 + static_cast<int>(std::ceil(x * sx)); };
  auto cy = [&](int y) { return g.rect.y0 + static_cast<int>(std::ceil(y * sy)); };
  return {fx(r.x0), fy(r.y0), cx(r.x1), cy(r.y1)};
}

int label_width(Face* face, const std::string& text) { return face ? face->advance(text, kLabelHeight) + 2 : 0; }

// A label on a dark backing at (x, y), moved down past the labels already placed so none hides another.
void label(Image& panel, Face* face, const std::string& text, int x, int y, Pixel colour, std::vector<Rect>& placed) {
  if (face == nullptr) return;
  Rect r = Rect::sized(x, y, label_width(face, text), kLabelHeight);
  for (bool moved = true; moved;) {
    moved = false;
    for (const Rect& other : placed)
      if (!r.intersect(other).empty()) {
        r = r.translate(0, other.y1 - r.y0);
        moved = true;
      }
  }
  placed.push_back(r);
  const Rect backing = r.intersect(panel.bounds());
  for (int yy = backing.y0; yy < backing.y1; ++yy)
    for (int xx = backing.x0; xx < backing.x1; ++xx) panel.set(xx, yy, over(panel.at(xx, yy), kLabelBacking));
  face->draw(Target{&panel, 0, 0, panel.bounds()}, text, r.x0 + 1, r.y0, kLabelHeight, colour);
}

// The cursor as a label short enough for a small hot spot.
const char* cursor_label(SINT32 cursor) {
  switch (cursor) {
  case CURSOR_UPARROW: return "up";
  case CURSOR_DOWNARROW: return "down";
  case CURSOR_HAND: return "hand";
  case CURSOR_NONE: return "none";
  }
  return "other";
}

// Chain numbers as runs: 1, 2, 3, 7, 8 reads "1-3,7,8".
std::string chain_numbers(const std::vector<std::size_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!text.empty()) text += ',';
    text += std::to_string(numbers[i]);
    if (j > i) {
      text += j >= i + 2 ? '-' : ',';
      text += std::to_string(numbers[j]);
    }
    i = j + 1;
  }
  return text;
}

} // namespace

std::vector<OutlineColour> outline_legend() {
  std::vector<OutlineColour> legend;
  // Every kind of the table, in its order, with the colour its frames are drawn in.
  std::apply(
      [&](const auto&... kinds) {
        (legend.push_back(
             {kinds.row.name, KindColour{}(static_cast<const typename std::decay_t<decltype(kinds)>::record*>(nullptr))}),
         ...);
      },
      kElementKinds);
  legend.push_back({"mouse rectangle", kMouseColour});
  legend.push_back({"mouse rectangle no click reaches", kNeverReachedColour});
  return legend;
}

void draw_element_outlines(Image& panel, const PlacedGauge& g, Face* face) {
  const Target t{&panel, 0, 0, panel.bounds()};
  // Frames that start at one corner (sprites larger than the gauge, strings one under another) share a label,
  // in the colour of the first of them.
  struct Corner {
    std::vector<std::size_t> numbers;
    Pixel colour;
  };
  std::map<std::pair<int, int>, Corner> corners;
  std::vector<std::pair<int, int>> order;
  for (std::size_t i = 0; i < g.view.elements.size(); ++i) {
    const auto bounds = element_bounds(g.view, i);
    if (!bounds || bounds->empty()) continue;
    const bool hidden = i < g.view.states.size() && g.view.states[i].hidden;
    const Pixel kind = std::visit(KindColour{}, element_view(g.view.elements[i]));
    const Pixel colour = hidden ? dimmed(kind) : kind;
    const Rect r = on_panel(g, *bounds).intersect(g.rect);
    draw_frame(t, r, colour);
    auto [corner, added] = corners.try_emplace({r.x0, r.y0}, Corner{{}, colour});
    if (added) order.push_back({r.x0, r.y0});
    corner->second.numbers.push_back(i + 1);
  }
  std::vector<Rect> labels;
  for (const auto& at : order) {
    const Corner& c = corners[at];
    label(panel, face, chain_numbers(c.numbers), at.first + 1, at.second + 1, c.colour, labels);
  }
}

void draw_mouse_outlines(Image& panel, const PlacedGauge& g, Face* face) {
  const Target t{&panel, 0, 0, panel.bounds()};
  std::vector<Rect> labels;
  for (const MouseArea& a : mouse_areas(g.view.mouse_rects, g.view.width, g.view.height)) {
    const Rect r = on_panel(g, Rect::sized(a.box.x, a.box.y, a.box.size_x, a.box.size_y));
    // A rectangle no click reaches is dashed, in its own colour, and says so.
    const Pixel colour = a.reached() ? kMouseColour : kNeverReachedColour;
    if (a.reached()) draw_frame(t, r, colour);
    else draw_dashed_frame(t, r, colour);
    const std::string text = a.reached() ? cursor_label(a.rect->cursor) : "never";
    const int width = label_width(face, text);
    if (width + 2 <= r.width() && kLabelHeight + 2 <= r.height()) {
      label(panel, face, text, r.x0 + 1, r.y0 + 1, colour, labels);
      continue;
    }
    // Too small to hold its label: the label goes outside the gauge, above a rectangle that starts in the gauge's
    // upper half (below one wholly in its lower half, or where there is no room above), centred on it.
    const int x = (r.x0 + r.x1) / 2 - width / 2;
    const bool above = 2 * r.y0 < g.rect.y0 + g.rect.y1 && g.rect.y0 - kLabelHeight - 1 >= 0;
    label(panel, face, text, x, above ? g.rect.y0 - kLabelHeight - 1 : g.rect.y1 + 1, colour, labels);
  }
}

} // namespace kestrin::render
