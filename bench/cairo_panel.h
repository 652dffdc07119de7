// The same panel drawn with Cairo, set up as a careful Cairo program would
// be: the same pictures as Cairo surfaces made once and cropped to their
// content, window masks cropped to their bounds, the same geometry per
// element kind, bilinear filtering for turned and scaled pictures, and text
// from scaled fonts made once (Liberation Sans at the size the workbench
// uses), shown with cairo_show_glyphs.
#pragma once

#include <cairo.h>

#include <map>
#include <span>
#include <vector>

#include "render/panel_renderer.h"

namespace kestrin::bench {

class CairoPanel {
public:
  CairoPanel(int width, int height, std::span<const render::PlacedGauge> gauges, const render::Image& background);
  ~CairoPanel();
  CairoPanel(const CairoPanel&) = delete;
  CairoPanel& operator=(const CairoPanel&) = delete;

  // One full draw of the panel.
  void draw();
  // The drawn panel, for a look.
  render::Image image() const;

private:
  struct Cropped {
    cairo_surface_t* surface = nullptr;
    render::Rect box; // the part of the picture it holds
  };
  struct Surfaces {
    Cropped picture, window, overlay; // the window is A8
  };
  struct Font {
    cairo_scaled_font_t* font = nullptr;
    double ascent = 0;
  };
  cairo_surface_t* surface_of(const render::Image& image, const render::Rect& box);
  const Surfaces& surfaces(const render::BitmapSet* set, int id);
  const Font& font(int box_height, bool bold);
  void draw_gauge(const render::PlacedGauge& g);
  // A cropped picture whose uncropped top left lies at (x, y).
  void paint_at(const Cropped& c, double x, double y);

  int width_, height_;
  std::vector<render::PlacedGauge> gauges_;
  cairo_surface_t* target_ = nullptr;
  cairo_surface_t* background_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::map<std::pair<const render::BitmapSet*, int>, Surfaces> surfaces_;
  std::vector<cairo_surface_t*> owned_;
  std::map<std::pair<int, bool>, Font> fonts_;
};

} // namespace kestrin::bench
