// Drawing one gauge: its element chain from the root down, each element by
// the rules of its kind, from what the last update left in it.
//
// A gauge view is everything a draw needs and nothing of a loaded module: the
// gauge's size, its elements in drawing order, their states (the values their
// callbacks returned, hidden bits, texts) and its decoded bitmaps. The panel
// makes one from each gauge instance; a test builds one from records of its
// own and a bitmap set in memory.
//
// A hidden element is skipped; the elements after it in the chain still draw.
// What cannot be drawn (a bitmap the module does not carry, no font) is
// reported once and draws nothing; an icon value that selects no picture is
// the panel's to report, so here it just draws nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "compositor.h"
#include "panel/panel.h"
#include "pictures.h"
#include "text.h"

namespace kestrin::render {

struct GaugeView {
  std::string name; // as reports name it: "gauge03 (pfd)"
  int width = 0, height = 0;
  std::span<ELEMENT_HEADER* const> elements; // drawing order
  std::span<const ElementState> states;      // one per element, from the last update
  const BitmapSet* bitmaps = nullptr;
  const MOUSERECT* mouse_rects = nullptr; // for the mouse outline; may be null
};

// What draws share: the fonts and the once-only reports.
class DrawContext {
public:
  explicit DrawContext(std::filesystem::path font = {}, Report report = {},
                       std::vector<std::filesystem::path> font_dirs = {});
  DrawContext(const DrawContext&) = delete; // its fonts report through it
  DrawContext& operator=(const DrawContext&) = delete;

  FontLibrary& fonts() { return fonts_; }
  void report(const std::string& line);

private:
  Report report_;
  std::set<std::string> reported_;
  FontLibrary fonts_;
};

// Draws the gauge with its (0, 0) at the target's origin, within the gauge's bounds and the target's clip.
void draw_gauge(const GaugeView& gauge, const Target& target, DrawContext& context);

// The gauge pixels an element covers as it is drawn now (its picture, mask or
// text box); nullopt when it draws nothing that has a size.
std::optional<Rect> element_bounds(const GaugeView& gauge, std::size_t index);

} // namespace kestrin::render
