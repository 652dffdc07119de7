/*
 * Builds in memory the records, states and bitmaps that a drawing reads. The add functions for
 * elements go through append, which links a zeroed record to the one before and adds a matching
 * state, so chain number n is entry n - 1 of both lists. The setters change elements by that
 * number, and view hands the whole over for drawing. Records refer to each other by raw pointers,
 * so the gauge keeps their owners until it is destroyed.
 */
#include "synthetic_gauge.h"

#include <cstring>
#include <stdexcept>

namespace kestrin::render {

SyntheticGauge::SyntheticGauge(int width, int height, std::string name)
    : width_(width), height_(height), name_(std::move(name)) {}

// Element must begin with an ELEMENT_HEADER, as the header is written through a cast. Fields the
// caller does not set stay zero, so the last element has a null next_element, which ends the
// chain. The returned record stays put when more are added; a reference from state() may not,
// since states_ can move as it grows.
template <class Element>
Element& SyntheticGauge::append(UINT32 kind, int resource_id, PIXPOINT position, PIXPOINT ofs, int axes) {
  auto record = std::make_shared<Element>();
  std::memset(static_cast<void*>(record.get()), 0, sizeof(Element));
  ELEMENT_HEADER& h = *reinterpret_cast<ELEMENT_HEADER*>(record.get());
  h.element_type = kind;
  h.resource_id = resource_id;
  h.position = position;
  h.ofs = ofs;
  h.image_flags = IMAGE_FLAGS_DEFAULT;
  // The chain as a module links it: each element the only child of the one before.
  if (!elements_.empty()) {
    // The child list is an array ended by null: linking B after A gives A the list {B, null}.
    auto children = std::shared_ptr<ELEMENT_HEADER*[]>(new ELEMENT_HEADER* [2] { &h, nullptr });
    elements_.back()->next_element = children.get();
    owned_.push_back(children);
  }
  owned_.push_back(record);
  elements_.push_back(&h);
  ElementState st;
  st.element = &h;
  st.axes = axes;
  states_.push_back(st);
  return *record;
}

ELEMENT_STATIC_IMAGE& SyntheticGauge::add_static_image(int resource_id, PIXPOINT position) {
  return append<ELEMENT_STATIC_IMAGE>(ELEMENT_TYPE_STATIC_IMAGE, resource_id, position, {0, 0}, 0);
}

ELEMENT_ICON& SyntheticGauge::add_icon(int resource_id, PIXPOINT position, UINT32 icon_count) {
  auto& e = append<ELEMENT_ICON>(ELEMENT_TYPE_ICON, resource_id, position, {0, 0}, 1);
  e.switch_type = 3;
  e.icon_count = icon_count;
  return e;
}

ELEMENT_NEEDLE& SyntheticGauge::add_needle(int resource_id, PIXPOINT position, PIXPOINT pivot,
                                           const std::vector<NONLINEARITY>& rows) {
  auto& e = append<ELEMENT_NEEDLE>(ELEMENT_TYPE_NEEDLE, resource_id, position, pivot, 1);
  // One zeroed row follows the given ones and is left out of the count: three rows allocate four
  // and set nonlinearity_count to 3.
  auto table = std::shared_ptr<NONLINEARITY[]>(new NONLINEARITY[rows.size() + 1]{});
  std::copy(rows.begin(), rows.end(), table.get());
  owned_.push_back(table);
  e.nonlinearity = table.get();
  e.nonlinearity_count = static_cast<UINT32>(rows.size());
  return e;
}

ELEMENT_STRING& SyntheticGauge::add_string(PIXPOINT position, int size_x, int size_y, UINT32 text_color,
                                           const char* font_name) {
  auto& e = append<ELEMENT_STRING>(ELEMENT_TYPE_STRING, -1, position, {0, 0}, 1);
  e.size_x = size_x;
  e.size_y = size_y;
  e.text_color = text_color;
  // Copies at most one byte less than the field holds. The last byte is still zero from append, so
  // a longer name is cut but stays terminated.
  std::strncpy(e.font_name, font_name, sizeof e.font_name - 1);
  e.font_weight = 500;
  e.font_charset = 1;
  e.text_flags = 0x4240;
  return e;
}

ELEMENT_SLIDER& SyntheticGauge::add_slider(int resource_id, PIXPOINT position, double scale_x, double scale_y) {
  auto& e = append<ELEMENT_SLIDER>(ELEMENT_TYPE_SLIDER, resource_id, position, {0, 0}, 2);
  e.scale_x = scale_x;
  e.scale_y = scale_y;
  return e;
}

ELEMENT_MOVING_IMAGE& SyntheticGauge::add_moving_image(int resource_id, PIXPOINT position, double start_x, double end_x,
                                                       double start_y, double end_y) {
  auto& e = append<ELEMENT_MOVING_IMAGE>(ELEMENT_TYPE_MOVING_IMAGE, resource_id, position, {0, 0}, 2);
  e.start_x = start_x;
  e.end_x = end_x;
  e.start_y = start_y;
  e.end_y = end_y;
  return e;
}

ELEMENT_SPRITE& SyntheticGauge::add_sprite(int resource_id, PIXPOINT position, PIXPOINT ofs, double scale_x, double scale_y,
                                           double scale_angle, float texture_scale_x, float texture_scale_y) {
  auto& e = append<ELEMENT_SPRITE>(ELEMENT_TYPE_SPRITE, resource_id, position, ofs, 3);
  e.scale_x = scale_x;
  e.scale_y = scale_y;
  e.scale_angle = scale_angle;
  e.texture_scale_x = texture_scale_x;
  e.texture_scale_y = texture_scale_y;
  return e;
}

// The caller must pass width * height pixels, row by row; the count is not compared with the size
// here.
DibImage dib_of(int width, int height, const std::vector<RgbPixel>& pixels) {
  DibImage image;
  image.width = width;
  image.height = height;
  image.bits_per_pixel = 8;
  image.palette_size = 256;
  image.pixels = pixels;
  return image;
}

void SyntheticGauge::add_bitmap(int id, const DibImage& bitmap) { bitmaps_.add(id, bitmap); }

// The first row sets the width; a row of another length or a character without a colour throws
// before the bitmap is added. The palette is searched first, so its entries override the defaults.
// Rows "ab" and "ba" give a 2 by 2 bitmap with pixels a, b, b, a.
void SyntheticGauge::add_bitmap(int id, const std::vector<std::string>& rows, const std::map<char, RgbPixel>& palette) {
  const int height = static_cast<int>(rows.size());
  const int width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  std::vector<RgbPixel> pixels;
  for (const std::string& row : rows) {
    if (static_cast<int>(row.size()) != width) throw std::invalid_argument("bitmap rows differ in length");
    for (const char c : row) {
      if (auto it = palette.find(c); it != palette.end()) pixels.push_back(it->second);
      else if (c == '.') pixels.push_back({0, 0, 0});
      else if (c == 'w') pixels.push_back({1, 1, 1});
      else throw std::invalid_argument(std::string("no colour for '") + c + "'");
    }
  }
  add_bitmap(id, dib_of(width, height, pixels));
}

void SyntheticGauge::add_filled_bitmap(int id, int width, int height, RgbPixel colour) {
  add_bitmap(id, dib_of(width, height, std::vector<RgbPixel>(static_cast<std::size_t>(width) * height, colour)));
}

void SyntheticGauge::set_values(int number, double v0, double v1, double v2) {
  ElementState& st = state(number);
  st.values[0] = v0, st.values[1] = v1, st.values[2] = v2;
}

// Hidden is held twice, in the state and as a bit of the record's flags, and both are set here so
// that they agree. Other flags are kept.
void SyntheticGauge::set_hidden(int number, bool hidden) {
  state(number).hidden = hidden;
  ELEMENT_HEADER* e = elements_.at(static_cast<std::size_t>(number - 1));
  e->image_flags = hidden ? (e->image_flags | IMAGE_HIDDEN) : (e->image_flags & ~IMAGE_HIDDEN);
}

void SyntheticGauge::set_text(int number, std::string text) { state(number).text = std::move(text); }

// The view points at this gauge's records and bitmaps, so the gauge must outlive it. Take a new
// one after adding elements or changing states.
GaugeView SyntheticGauge::view() const {
  GaugeView v;
  v.name = name_;
  v.width = width_;
  v.height = height_;
  v.elements = elements_;
  v.states = states_;
  v.bitmaps = &bitmaps_;
  return v;
}

} // namespace kestrin::render
