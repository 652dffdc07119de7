// A gauge built in memory, for drawing without a module: element records in
// chain order (the first one added is the root), the states an update would
// leave in them and a set of bitmaps, some written as tiny pixel pictures:
//
//   gauge.add_bitmap(300, {"..r..",
//                          ".rrr.",
//                          "rrrrr"}, {{'r', {255, 0, 0}}});
//
// '.' is pure black (transparent) and 'w' the window colour (1,1,1) unless
// the palette says otherwise.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/gauge_drawing.h"

namespace kestrin::render {

class SyntheticGauge {
public:
  SyntheticGauge(int width, int height, std::string name = "synthetic");
  SyntheticGauge(const SyntheticGauge&) = delete;
  SyntheticGauge& operator=(const SyntheticGauge&) = delete;

  // Elements, appended to the chain; each returns its record for further fields.
  ELEMENT_STATIC_IMAGE& add_static_image(int resource_id, PIXPOINT position);
  ELEMENT_ICON& add_icon(int resource_id, PIXPOINT position, UINT32 icon_count = 2);
  ELEMENT_NEEDLE& add_needle(int resource_id, PIXPOINT position, PIXPOINT pivot, const std::vector<NONLINEARITY>& rows);
  ELEMENT_STRING& add_string(PIXPOINT position, int size_x, int size_y, UINT32 text_color, const char* font_name = "Arial");
  ELEMENT_SLIDER& add_slider(int resource_id, PIXPOINT position, double scale_x, double scale_y);
  ELEMENT_MOVING_IMAGE& add_moving_image(int resource_id, PIXPOINT position, double start_x, double end_x, double start_y,
                                         double end_y);
  ELEMENT_SPRITE& add_sprite(int resource_id, PIXPOINT position, PIXPOINT ofs, double scale_x, double scale_y,
                             double scale_angle, float texture_scale_x = 1.0f, float texture_scale_y = 1.0f);

  // Bitmaps.
  void add_bitmap(int id, const DibImage& bitmap);
  void add_bitmap(int id, const std::vector<std::string>& rows, const std::map<char, RgbPixel>& palette = {});
  void add_filled_bitmap(int id, int width, int height, RgbPixel colour);
  BitmapSet& bitmaps() { return bitmaps_; }

  // What the last update left, by chain number (1 is the root).
  ElementState& state(int number) { return states_.at(static_cast<std::size_t>(number - 1)); }
  void set_values(int number, double v0, double v1 = 0, double v2 = 0);
  void set_hidden(int number, bool hidden);
  void set_text(int number, std::string text);

  GaugeView view() const;
  int width() const { return width_; }
  int height() const { return height_; }

private:
  template <class Element>
  Element& append(UINT32 kind, int resource_id, PIXPOINT position, PIXPOINT ofs, int axes);

  int width_, height_;
  std::string name_;
  std::vector<std::shared_ptr<void>> owned_;
  std::vector<ELEMENT_HEADER*> elements_;
  std::vector<ElementState> states_;
  BitmapSet bitmaps_;
};

// A bitmap as a module would carry it, from pixels row by row.
DibImage dib_of(int width, int height, const std::vector<RgbPixel>& pixels);

} // namespace kestrin::render
