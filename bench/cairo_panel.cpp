#include "cairo_panel.h"

#include <cmath>
#include <cstring>

#include "render/element_geometry.h"

namespace kestrin::bench {

namespace {

using namespace kestrin::render;

// Ours: red in the low byte; Cairo's ARGB32: blue in the low byte. Both premultiplied.
std::uint32_t to_cairo(Pixel p) { return (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu); }

template <class Element>
const Element& as(const ELEMENT_HEADER* e) {
  return *reinterpret_cast<const Element*>(e);
}

cairo_matrix_t matrix_of(const Affine& a) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, a.xx, a.yx, a.xy, a.yy, a.x0, a.y0);
  return m;
}

} // namespace

CairoPanel::CairoPanel(int width, int height, std::span<const PlacedGauge> gauges, const Image& background)
    : width_(width), height_(height), gauges_(gauges.begin(), gauges.end()) {
  target_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  background_ = surface_of(background);
  cr_ = cairo_create(target_);
  for (const PlacedGauge& g : gauges_)
    for (const ELEMENT_HEADER* e : g.view.elements)
      if (e->element_type != ELEMENT_TYPE_STRING) {
        surfaces(g.view.bitmaps, e->resource_id);
        surfaces(g.view.bitmaps, e->resource_id + 1);
      }
}

CairoPanel::~CairoPanel() {
  cairo_destroy(cr_);
  for (cairo_surface_t* s : owned_) cairo_surface_destroy(s);
  cairo_surface_destroy(target_);
}

cairo_surface_t* CairoPanel::surface_of(const Image& image) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(image.width(), 1), std::max(image.height(), 1));
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < image.width(); ++x) row[x] = to_cairo(image.at(x, y));
  }
  cairo_surface_mark_dirty(s);
  owned_.push_back(s);
  return s;
}

const CairoPanel::Surfaces& CairoPanel::surfaces(const BitmapSet* set, int id) {
  auto [it, fresh] = surfaces_.try_emplace({set, id});
  if (!fresh || set == nullptr) return it->second;
  if (const Picture* p = set->picture(id)) it->second.picture = surface_of(p->image);
  if (const MaskPicture* m = set->mask(id)) {
    cairo_surface_t* w = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(m->width, 1), std::max(m->height, 1));
    cairo_surface_flush(w);
    unsigned char* data = cairo_image_surface_get_data(w);
    const int stride = cairo_image_surface_get_stride(w);
    std::memset(data, 0, static_cast<std::size_t>(stride) * std::max(m->height, 1));
    for (int y = 0; y < m->height; ++y)
      for (const Span& s : m->window.row(y)) std::memset(data + static_cast<std::ptrdiff_t>(y) * stride + s.x0, 255, s.x1 - s.x0);
    cairo_surface_mark_dirty(w);
    owned_.push_back(w);
    it->second.window = w;
    it->second.overlay = surface_of(m->overlay.image);
  }
  return it->second;
}

void CairoPanel::paint_at(cairo_surface_t* s, double x, double y) {
  if (s == nullptr) return;
  cairo_set_source_surface(cr_, s, x, y);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr_);
}

void CairoPanel::draw_gauge(const PlacedGauge& g) {
  const GaugeView& v = g.view;
  cairo_save(cr_);
  cairo_rectangle(cr_, g.rect.x0, g.rect.y0, g.rect.width(), g.rect.height());
  cairo_clip(cr_);
  cairo_translate(cr_, g.rect.x0, g.rect.y0);
  if (g.rect.width() != v.width || g.rect.height() != v.height)
    cairo_scale(cr_, static_cast<double>(g.rect.width()) / v.width, static_cast<double>(g.rect.height()) / v.height);
  for (std::size_t i = 0; i < v.elements.size(); ++i) {
    const ELEMENT_HEADER* e = v.elements[i];
    const ElementState& st = v.states[i];
    if (st.hidden) continue;
    const double x = e->position.x, y = e->position.y;
    switch (e->element_type) {
    case ELEMENT_TYPE_STATIC_IMAGE: paint_at(surfaces(v.bitmaps, e->resource_id).picture, x, y); break;
    case ELEMENT_TYPE_ICON: {
      const auto id = icon_picture(as<ELEMENT_ICON>(e), st.values[0]);
      if (id) paint_at(surfaces(v.bitmaps, *id).picture, x, y);
      break;
    }
    case ELEMENT_TYPE_SLIDER: {
      int dx, dy;
      slider_shift(as<ELEMENT_SLIDER>(e), st.values[0], st.values[1], dx, dy);
      paint_at(surfaces(v.bitmaps, e->resource_id).picture, x + dx, y + dy);
      break;
    }
    case ELEMENT_TYPE_NEEDLE: {
      cairo_surface_t* s = surfaces(v.bitmaps, e->resource_id).picture;
      if (!s) break;
      const auto& n = as<ELEMENT_NEEDLE>(e);
      const cairo_matrix_t m = matrix_of(needle_to_gauge(n, needle_direction(n, st.values[0])));
      cairo_save(cr_);
      cairo_transform(cr_, &m);
      paint_at(s, 0, 0);
      cairo_restore(cr_);
      break;
    }
    case ELEMENT_TYPE_STRING: {
      const auto& s = as<ELEMENT_STRING>(e);
      if (st.text.empty()) break;
      cairo_save(cr_);
      cairo_rectangle(cr_, x, y, s.size_x, s.size_y);
      cairo_clip(cr_);
      cairo_select_font_face(cr_, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                             s.font_weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr_, 0.75 * s.size_y);
      cairo_font_extents_t fe;
      cairo_font_extents(cr_, &fe);
      cairo_set_source_rgb(cr_, (s.text_color & 0xFF) / 255.0, ((s.text_color >> 8) & 0xFF) / 255.0,
                           ((s.text_color >> 16) & 0xFF) / 255.0);
      cairo_move_to(cr_, x, y + std::round(fe.ascent));
      cairo_show_text(cr_, st.text.c_str());
      cairo_restore(cr_);
      break;
    }
    case ELEMENT_TYPE_MOVING_IMAGE: {
      const auto& m = as<ELEMENT_MOVING_IMAGE>(e);
      const Surfaces& pic = surfaces(v.bitmaps, e->resource_id);
      const Surfaces& mask = surfaces(v.bitmaps, e->resource_id + 1);
      const Picture* p = v.bitmaps->picture(e->resource_id);
      const MaskPicture* k = v.bitmaps->mask(e->resource_id + 1);
      if (!p || !k || !pic.picture || !mask.window) break;
      const int ox = whole_pixels(moving_offset(st.values[0], m.start_x, m.end_x, p->width() - k->width));
      const int oy = whole_pixels(moving_offset(st.values[1], m.start_y, m.end_y, p->height() - k->height));
      cairo_set_source_surface(cr_, pic.picture, x - ox, y - oy);
      cairo_mask_surface(cr_, mask.window, x, y);
      paint_at(mask.overlay, x, y);
      break;
    }
    case ELEMENT_TYPE_SPRITE: {
      const Surfaces& tex = surfaces(v.bitmaps, e->resource_id);
      const Surfaces& mask = surfaces(v.bitmaps, e->resource_id + 1);
      const Picture* p = v.bitmaps->picture(e->resource_id);
      if (!p || !tex.picture || !mask.window) break;
      // The texture turned and shifted, seen through the window: one masked paint.
      cairo_matrix_t m =
          matrix_of(sprite_to_gauge(as<ELEMENT_SPRITE>(e), p->width(), p->height(), st.values[0], st.values[1], st.values[2]));
      if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) break;
      cairo_pattern_t* texture = cairo_pattern_create_for_surface(tex.picture);
      cairo_pattern_set_matrix(texture, &m);
      cairo_pattern_set_filter(texture, CAIRO_FILTER_BILINEAR);
      cairo_set_source(cr_, texture);
      cairo_mask_surface(cr_, mask.window, x, y);
      cairo_pattern_destroy(texture);
      paint_at(mask.overlay, x, y);
      break;
    }
    }
  }
  cairo_restore(cr_);
}

void CairoPanel::draw() {
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr_, background_, 0, 0);
  cairo_paint(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  for (const PlacedGauge& g : gauges_) draw_gauge(g);
  cairo_surface_flush(target_);
}

Image CairoPanel::image() const {
  Image out(width_, height_);
  const unsigned char* data = cairo_image_surface_get_data(target_);
  const int stride = cairo_image_surface_get_stride(target_);
  for (int y = 0; y < height_; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width_; ++x) out.set(x, y, to_cairo(row[x])); // the swap is its own inverse
  }
  return out;
}

} // namespace kestrin::bench
