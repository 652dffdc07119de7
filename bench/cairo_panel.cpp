/*
 * Draws a list of placed gauges through Cairo into one ARGB32 surface. The constructor walks the
 * elements and makes the surfaces and fonts they name, so that draw() mostly finds them in the two
 * caches and its time is spent on painting. Each draw() lays down the background and then the
 * gauges in list order, every one clipped to its rectangle; image() copies the result back into
 * our pixel order. The gauge list is copied, but its views still point to elements and bitmap sets
 * owned elsewhere, which must outlive the panel.
 */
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
  // No check is made here: the caller must have looked at element_type first.
  return *reinterpret_cast<const Element*>(e);
}

cairo_matrix_t matrix_of(const Affine& a) {
  cairo_matrix_t m;
  // Cairo takes yx before xy. With the two swapped a turned picture would turn the other way.
  cairo_matrix_init(&m, a.xx, a.yx, a.xy, a.yy, a.x0, a.y0);
  return m;
}

} // namespace

CairoPanel::CairoPanel(int width, int height, std::span<const PlacedGauge> gauges, const Image& background)
    : width_(width), height_(height), gauges_(gauges.begin(), gauges.end()) {
  target_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  background_ = surface_of(background, background.bounds());
  cr_ = cairo_create(target_);
  for (const PlacedGauge& g : gauges_)
    for (const ELEMENT_HEADER* e : g.view.elements) {
      if (e->element_type == ELEMENT_TYPE_STRING) {
        const auto& s = as<ELEMENT_STRING>(e);
        font(s.size_y, s.font_weight >= 600);
        continue;
      }
      surfaces(g.view.bitmaps, e->resource_id);
      // The next id holds the mask of a sprite or moving image. For other kinds the entry may stay
      // empty, which does no harm.
      surfaces(g.view.bitmaps, e->resource_id + 1);
    }
}

CairoPanel::~CairoPanel() {
  cairo_destroy(cr_);
  for (auto& [key, f] : fonts_) cairo_scaled_font_destroy(f.font);
  // The entries of surfaces_ share these pointers and must not be destroyed as well. The
  // background is in this list too; target_ is not, so it goes by itself.
  for (cairo_surface_t* s : owned_) cairo_surface_destroy(s);
  cairo_surface_destroy(target_);
}

cairo_surface_t* CairoPanel::surface_of(const Image& image, const Rect& box) {
  if (box.empty()) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.width(), box.height());
  // Writing pixels behind Cairo's back needs a flush before and mark_dirty after, or Cairo may
  // work from stale contents.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = box.y0; y < box.y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y - box.y0) * stride);
    // The box is in picture coordinates, the surface starts at its corner. Opaque red, 0xFF0000FF
    // in our order, is stored as 0xFFFF0000.
    for (int x = box.x0; x < box.x1; ++x) row[x - box.x0] = to_cairo(image.at(x, y));
  }
  cairo_surface_mark_dirty(s);
  owned_.push_back(s);
  return s;
}

const CairoPanel::Surfaces& CairoPanel::surfaces(const BitmapSet* set, int id) {
  auto [it, fresh] = surfaces_.try_emplace({set, id});
  // An empty result is cached as well, so a missing id is looked up once. References into a
  // std::map survive later insertions, which lets draw_gauge hold two of them at a time.
  if (!fresh || set == nullptr) return it->second;
  if (const Picture* p = set->picture(id)) it->second.picture = {surface_of(p->image, p->content), p->content};
  if (const MaskPicture* m = set->mask(id)) {
    // Starts inside out, so the first span sets all four sides and a mask without spans leaves it
    // empty. Spans from 63 to 244 on rows 47 to 227 give {63, 47, 244, 228}, a surface of 181 x
    // 181, as the right and bottom sides are exclusive.
    Rect box{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    for (int y = 0; y < m->height; ++y)
      for (const Span& s : m->window.row(y))
        box = {std::min(box.x0, s.x0), std::min(box.y0, y), std::max(box.x1, s.x1), std::max(box.y1, y + 1)};
    if (!box.empty()) {
      cairo_surface_t* w = cairo_image_surface_create(CAIRO_FORMAT_A8, box.width(), box.height());
      cairo_surface_flush(w);
      unsigned char* data = cairo_image_surface_get_data(w);
      // Cairo pads its rows, so the stride can exceed the width and rows must be stepped by it.
      const int stride = cairo_image_surface_get_stride(w);
      std::memset(data, 0, static_cast<std::size_t>(stride) * box.height());
      for (int y = box.y0; y < box.y1; ++y)
        for (const Span& s : m->window.row(y))
          std::memset(data + static_cast<std::ptrdiff_t>(y - box.y0) * stride + (s.x0 - box.x0), 255, s.x1 - s.x0);
      cairo_surface_mark_dirty(w);
      owned_.push_back(w);
      it->second.window = {w, box};
    }
    it->second.overlay = {surface_of(m->overlay.image, m->overlay.content), m->overlay.content};
  }
  return it->second;
}

const CairoPanel::Font& CairoPanel::font(int box_height, bool bold) {
  auto [it, fresh] = fonts_.try_emplace({box_height, bold});
  if (!fresh) return it->second;
  cairo_font_face_t* face = cairo_toy_font_face_create("Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                                                       bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_matrix_t size, identity;
  // A box 24 high gets an 18 pixel font.
  cairo_matrix_init_scale(&size, 0.75 * box_height, 0.75 * box_height);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  it->second.font = cairo_scaled_font_create(face, &size, &identity, options);
  cairo_font_options_destroy(options);
  // The scaled font keeps its own reference to the face.
  cairo_font_face_destroy(face);
  cairo_font_extents_t fe;
  cairo_scaled_font_extents(it->second.font, &fe);
  // Rounded so that the baseline falls on a whole pixel row in a gauge that is not scaled.
  it->second.ascent = std::round(fe.ascent);
  return it->second;
}

void CairoPanel::paint_at(const Cropped& c, double x, double y) {
  if (c.surface == nullptr) return;
  // Adding the corner of the box puts the cropped part back in place: a picture cropped at column
  // 12 and drawn at x = 5 starts at 17. This call makes a new pattern, so the filter has to be set
  // after it.
  cairo_set_source_surface(cr_, c.surface, x + c.box.x0, y + c.box.y0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr_);
}

void CairoPanel::draw_gauge(const PlacedGauge& g) {
  const GaugeView& v = g.view;
  cairo_save(cr_);
  // Clipped in panel pixels, before the origin moves to the gauge's corner. From there on elements
  // use gauge coordinates, and the restore at the end undoes all of it for the next gauge.
  cairo_rectangle(cr_, g.rect.x0, g.rect.y0, g.rect.width(), g.rect.height());
  cairo_clip(cr_);
  cairo_translate(cr_, g.rect.x0, g.rect.y0);
  if (g.rect.width() != v.width || g.rect.height() != v.height)
    cairo_scale(cr_, static_cast<double>(g.rect.width()) / v.width, static_cast<double>(g.rect.height()) / v.height);
  for (std::size_t i = 0; i < v.elements.size(); ++i) {
    const ELEMENT_HEADER* e = v.elements[i];
    // States run parallel to elements: entry i belongs to element i.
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
      const Cropped& c = surfaces(v.bitmaps, e->resource_id).picture;
      if (!c.surface) break;
      const auto& n = as<ELEMENT_NEEDLE>(e);
      const cairo_matrix_t m = matrix_of(needle_to_gauge(n, needle_direction(n, st.values[0])));
      cairo_save(cr_);
      cairo_transform(cr_, &m);
      // The matrix already places the needle on the gauge, hence (0, 0) and not (x, y). The save
      // and restore around it keep the turn from reaching later elements.
      paint_at(c, 0, 0);
      cairo_restore(cr_);
      break;
    }
    case ELEMENT_TYPE_STRING: {
      const auto& s = as<ELEMENT_STRING>(e);
      if (st.text.empty()) break;
      const Font& f = font(s.size_y, s.font_weight >= 600);
      cairo_glyph_t* glyphs = nullptr;
      int count = 0;
      // Cairo allocates the glyphs and they are freed after the show. The y passed is the
      // baseline, one ascent below the top of the box.
      if (cairo_scaled_font_text_to_glyphs(f.font, x, y + f.ascent, st.text.c_str(), static_cast<int>(st.text.size()),
                                           &glyphs, &count, nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
        break;
      cairo_save(cr_);
      cairo_rectangle(cr_, x, y, s.size_x, s.size_y);
      cairo_clip(cr_);
      cairo_set_scaled_font(cr_, f.font);
      // The text colour has red in its low byte: 0x0000FF is red.
      cairo_set_source_rgb(cr_, (s.text_color & 0xFF) / 255.0, ((s.text_color >> 8) & 0xFF) / 255.0,
                           ((s.text_color >> 16) & 0xFF) / 255.0);
      cairo_show_glyphs(cr_, glyphs, count);
      cairo_restore(cr_);
      cairo_glyph_free(glyphs);
      break;
    }
    case ELEMENT_TYPE_MOVING_IMAGE: {
      const auto& m = as<ELEMENT_MOVING_IMAGE>(e);
      const Surfaces& pic = surfaces(v.bitmaps, e->resource_id);
      const Surfaces& mask = surfaces(v.bitmaps, e->resource_id + 1);
      const Picture* p = v.bitmaps->picture(e->resource_id);
      const MaskPicture* k = v.bitmaps->mask(e->resource_id + 1);
      if (!p || !k || !pic.picture.surface || !mask.window.surface) break;
      // The range comes from the uncropped sizes, which the cropped surfaces no longer know. Whole
      // pixel offsets keep an unscaled tape from being blended between rows.
      const int ox = whole_pixels(moving_offset(st.values[0], m.start_x, m.end_x, p->width() - k->width));
      const int oy = whole_pixels(moving_offset(st.values[1], m.start_y, m.end_y, p->height() - k->height));
      // The window stays and the picture moves against the offset: with oy = 100, picture row 100
      // lies at y.
      cairo_set_source_surface(cr_, pic.picture.surface, x - ox + pic.picture.box.x0, y - oy + pic.picture.box.y0);
      cairo_mask_surface(cr_, mask.window.surface, x + mask.window.box.x0, y + mask.window.box.y0);
      paint_at(mask.overlay, x, y);
      break;
    }
    case ELEMENT_TYPE_SPRITE: {
      const Surfaces& tex = surfaces(v.bitmaps, e->resource_id);
      const Surfaces& mask = surfaces(v.bitmaps, e->resource_id + 1);
      const Picture* p = v.bitmaps->picture(e->resource_id);
      if (!p || !tex.picture.surface || !mask.window.surface) break;
      // The texture turned and shifted, seen through the window: one masked paint.
      cairo_matrix_t m =
          matrix_of(sprite_to_gauge(as<ELEMENT_SPRITE>(e), p->width(), p->height(), st.values[0], st.values[1], st.values[2]));
      // A Cairo pattern matrix leads from the gauge to the texture, the reverse of
      // sprite_to_gauge. One that cannot be inverted, such as a scale of zero, leaves the sprite
      // undrawn.
      if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) break;
      cairo_matrix_t crop;
      cairo_matrix_init_translate(&crop, -tex.picture.box.x0, -tex.picture.box.y0);
      // The first factor is applied first. With a box at (12, 5), texture point (20, 30) becomes
      // (8, 25) on the cropped surface.
      cairo_matrix_multiply(&m, &m, &crop); // gauge -> texture -> the cropped texture
      cairo_pattern_t* texture = cairo_pattern_create_for_surface(tex.picture.surface);
      cairo_pattern_set_matrix(texture, &m);
      cairo_pattern_set_filter(texture, CAIRO_FILTER_BILINEAR);
      cairo_set_source(cr_, texture);
      // Only the pattern is turned, not the context, so the window and the overlay after it stay
      // upright.
      cairo_mask_surface(cr_, mask.window.surface, x + mask.window.box.x0, y + mask.window.box.y0);
      cairo_pattern_destroy(texture);
      paint_at(mask.overlay, x, y);
      break;
    }
    }
  }
  cairo_restore(cr_);
}

void CairoPanel::draw() {
  // SOURCE replaces what the last draw left. The gauges need OVER again, as SOURCE would wipe the
  // clip area around each picture.
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr_, background_, 0, 0);
  cairo_paint(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  for (const PlacedGauge& g : gauges_) draw_gauge(g);
  // image() reads the surface memory directly and relies on this flush.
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
