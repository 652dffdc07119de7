// The same panel drawn with Cairo, the yardstick for the workbench's own
// compositor: the same pictures (as Cairo surfaces, made once), the same
// geometry per element kind, bilinear filtering for turned and scaled
// pictures, a window mask per moving image and sprite, and Cairo's own text
// in Liberation Sans at the size the workbench uses.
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
  struct Surfaces {
    cairo_surface_t* picture = nullptr;
    cairo_surface_t* window = nullptr;  // A8
    cairo_surface_t* overlay = nullptr;
  };
  cairo_surface_t* surface_of(const render::Image& image);
  const Surfaces& surfaces(const render::BitmapSet* set, int id);
  void draw_gauge(const render::PlacedGauge& g);
  void paint_at(cairo_surface_t* s, double x, double y);

  int width_, height_;
  std::vector<render::PlacedGauge> gauges_;
  cairo_surface_t* target_ = nullptr;
  cairo_surface_t* background_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::map<std::pair<const render::BitmapSet*, int>, Surfaces> surfaces_;
  std::vector<cairo_surface_t*> owned_;
};

} // namespace kestrin::bench
