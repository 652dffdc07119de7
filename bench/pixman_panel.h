// The same panel drawn with pixman, the second yardstick: what a careful
// compositor of pictures does with the same work. Every picture is copied
// once, cropped to its content, into pixman's a8r8g8b8, every window mask
// cropped to its bounds as an 8-bit alpha image; a draw is one
// pixman_image_composite32 per element: OVER for placed pictures, OVER
// through the window mask for moving images, a bilinear affine transform for
// needles and sprites, limited to where the cropped picture can reach.
// Pixman has no glyphs of its own: a string's coverage comes from the
// workbench's glyph painter and masks a solid fill of the text's colour.
#pragma once

#include <pixman.h>

#include <map>
#include <span>
#include <vector>

#include "render/panel_renderer.h"
#include "render/text.h"

namespace kestrin::bench {

class PixmanPanel {
public:
  PixmanPanel(int width, int height, std::span<const render::PlacedGauge> gauges, const render::Image& background);
  ~PixmanPanel();
  PixmanPanel(const PixmanPanel&) = delete;
  PixmanPanel& operator=(const PixmanPanel&) = delete;

  // One full draw of the panel.
  void draw();
  // The drawn panel, for a look.
  const render::Image& image();

private:
  struct Cropped {
    pixman_image_t* image = nullptr;
    render::Rect box; // the part of the picture it shows
  };
  struct Pictures {
    Cropped picture, window, overlay; // the window is an 8-bit alpha mask
  };
  const Pictures& pictures(const render::BitmapSet* set, int id);
  void draw_gauge(const render::PlacedGauge& g);
  // Picture c with its top left at panel point (x, y), clipped to clip.
  void place(const Cropped& c, int x, int y, const render::Rect& clip);
  // A picture mapped by picture_to_panel, bilinear, within area (panel pixels), through a window mask at (wx, wy).
  void map(const Cropped& c, const render::Affine& picture_to_panel, const render::Rect& area, const Cropped* window,
           int wx, int wy);

  int width_, height_;
  std::vector<render::PlacedGauge> gauges_;
  render::Image target_; // the drawn panel in our pixels, for a look
  render::Image text_area_{512, 64};
  pixman_image_t* text_ = nullptr;
  const render::Image& background_;
  pixman_image_t* target_image_ = nullptr;
  pixman_image_t* background_image_ = nullptr;
  render::FontLibrary fonts_;
  std::map<std::pair<const render::BitmapSet*, int>, Pictures> pictures_;
};

} // namespace kestrin::bench
