/*
 * Draws gauge panels through pixman into a target image that the object owns. The constructor
 * converts the background and the pictures the elements name into cropped pixman images, held in a
 * cache keyed by bitmap set and resource id. A draw lays down the background, then walks the
 * gauges and their elements in order, so later ones paint over earlier ones. Untransformed
 * pictures are composited at an offset, while needles and sprites go through an affine map. Pixels
 * return to the project's own format only when the finished panel is asked for.
 */
#include "pixman_panel.h"

#include <cmath>
#include <cstring>

#include "render/element_geometry.h"

namespace kestrin::bench {

namespace {

using namespace kestrin::render;

// The cast is unchecked: callers must pick Element from e->element_type, as the switch in
// draw_gauge does.
template <class Element>
const Element& as(const ELEMENT_HEADER* e) {
  return *reinterpret_cast<const Element*>(e);
}

// Ours (R, G, B, A in memory, premultiplied) to pixman's a8r8g8b8, the
// format its fast paths serve first (and Cairo's), copied once at set-up.
std::uint32_t swapped(Pixel p) { return (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu); }

// The crop's top left becomes pixel (0, 0) of the copy, so users must add box.x0 and box.y0 back
// when placing it. An empty box gives null, which the drawing code takes as nothing to draw. The
// caller owns the returned reference.
pixman_image_t* copy_of(const Image& image, const Rect& box) {
  if (box.empty()) return nullptr;
  pixman_image_t* out = pixman_image_create_bits(PIXMAN_a8r8g8b8, box.width(), box.height(), nullptr, 0);
  auto* data = reinterpret_cast<std::uint8_t*>(pixman_image_get_data(out));
  // Pixman gives the stride in bytes, hence the byte pointer for stepping between rows.
  const int stride = pixman_image_get_stride(out);
  for (int y = box.y0; y < box.y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y - box.y0) * stride);
    for (int x = box.x0; x < box.x1; ++x) row[x - box.x0] = swapped(image.at(x, y));
  }
  return out;
}

Rect bounds_of(const SpanRows& rows) {
  // Starts inside out, so the first span sets all four sides. Spans 5..9 on row 2 and 4..7 on row
  // 3 give {4, 2, 9, 4}; with no spans the box stays inverted and an empty Rect is returned.
  Rect r{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
  for (int y = 0; y < rows.height(); ++y)
    for (const Span& s : rows.row(y))
      r = {std::min(r.x0, s.x0), std::min(r.y0, y), std::max(r.x1, s.x1), std::max(r.y1, y + 1)};
  return r.empty() ? Rect{} : r;
}

// Pixman clears the bits it allocates itself, so only the spans need writing: 255 inside the
// window, 0 elsewhere. The box must contain every span in its rows, as the one from bounds_of
// does, or memset would write outside the image.
pixman_image_t* alpha_mask(const SpanRows& rows, const Rect& box) {
  if (box.empty()) return nullptr;
  pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, box.width(), box.height(), nullptr, 0);
  auto* data = reinterpret_cast<std::uint8_t*>(pixman_image_get_data(m));
  const int stride = pixman_image_get_stride(m);
  for (int y = box.y0; y < box.y1; ++y)
    for (const Span& s : rows.row(y))
      std::memset(data + static_cast<std::ptrdiff_t>(y - box.y0) * stride + (s.x0 - box.x0), 255,
                  static_cast<std::size_t>(s.x1 - s.x0));
  return m;
}

} // namespace

// The background is converted here once, so later changes to the caller's image do not show in a
// draw.
PixmanPanel::PixmanPanel(int width, int height, std::span<const PlacedGauge> gauges, const Image& background)
    : width_(width), height_(height), gauges_(gauges.begin(), gauges.end()), target_(width, height),
      background_(background) {
  target_image_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, nullptr, 0);
  background_image_ = copy_of(background_, background_.bounds());
  // Wraps text_area_'s own memory instead of copying it, so glyphs painted there are at once
  // visible to pixman. The storage must therefore stay where it is for as long as text_ is used.
  text_ = pixman_image_create_bits(PIXMAN_a8b8g8r8, text_area_.width(), text_area_.height(),
                                   text_area_.row(0), text_area_.stride() * static_cast<int>(sizeof(Pixel)));
  for (const PlacedGauge& g : gauges_)
    for (const ELEMENT_HEADER* e : g.view.elements)
      if (e->element_type != ELEMENT_TYPE_STRING) {
        // Converted ahead so that draws need not pay for it. The id after the element's own holds
        // the window mask of moving images and sprites. An id not reached here is converted at its
        // first lookup.
        pictures(g.view.bitmaps, e->resource_id);
        pictures(g.view.bitmaps, e->resource_id + 1);
      }
}

// Cache entries may hold null images, so each is tested first. Releasing text_ frees only the
// wrapper; text_area_ frees the pixels itself.
PixmanPanel::~PixmanPanel() {
  for (auto& [key, p] : pictures_)
    for (pixman_image_t* i : {p.picture.image, p.window.image, p.overlay.image})
      if (i) pixman_image_unref(i);
  pixman_image_unref(text_);
  pixman_image_unref(background_image_);
  pixman_image_unref(target_image_);
}

const PixmanPanel::Pictures& PixmanPanel::pictures(const BitmapSet* set, int id) {
  // An entry is kept even when the set has nothing under the id, so the search is not repeated.
  // References into a std::map survive later insertions, which lets draw_gauge hold a picture's
  // entry while looking up its mask.
  auto [it, fresh] = pictures_.try_emplace({set, id});
  if (!fresh || set == nullptr) return it->second;
  Pictures& p = it->second;
  if (const Picture* pic = set->picture(id)) p.picture = {copy_of(pic->image, pic->content), pic->content};
  if (const MaskPicture* m = set->mask(id)) {
    const Rect box = bounds_of(m->window);
    p.window = {alpha_mask(m->window, box), box};
    p.overlay = {copy_of(m->overlay.image, m->overlay.content), m->overlay.content};
  }
  return p;
}

void PixmanPanel::place(const Cropped& c, int x, int y, const Rect& clip) {
  if (!c.image) return;
  // The crop offset puts the content back where it lay in the full picture. With x = 10, box.x0 =
  // 3 and a clip starting at 15, the content starts at 13, at.x0 is 15 and the source is read from
  // column 2.
  const Rect at = Rect::sized(x + c.box.x0, y + c.box.y0, c.box.width(), c.box.height()).intersect(clip);
  if (at.empty()) return;
  pixman_image_composite32(PIXMAN_OP_OVER, c.image, nullptr, target_image_, at.x0 - (x + c.box.x0),
                           at.y0 - (y + c.box.y0), 0, 0, at.x0, at.y0, at.width(), at.height());
}

void PixmanPanel::map(const Cropped& c, const Affine& picture_to_panel, const Rect& area, const Cropped* window, int wx,
                      int wy) {
  if (!c.image) return;
  // Only where the cropped picture (and the transparent ring about it) can reach.
  Affine content = picture_to_panel;
  // Moves the origin to the crop's corner, so that bounds_of can take the crop's size alone.
  content.x0 = picture_to_panel.map_x(c.box.x0, c.box.y0), content.y0 = picture_to_panel.map_y(c.box.x0, c.box.y0);
  const Rect reach = content.bounds_of(c.box.width(), c.box.height());
  const Rect part = area.intersect(Rect{reach.x0 - 1, reach.y0 - 1, reach.x1 + 1, reach.y1 + 1});
  if (part.empty()) return;
  // Panel point -> point of the cropped picture; pixman reads the source at
  // the transformed centre of each panel pixel, as ours does.
  const Affine inv = picture_to_panel.inverse();
  // Pixman wants the map from destination to source, in 16.16 fixed point. The last row stays that
  // of the identity, which keeps the map affine. Subtracting the box's corner turns full picture
  // coordinates into crop coordinates: column 12 of a picture cropped at 10 is column 2 of the
  // copy.
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = pixman_double_to_fixed(inv.xx);
  t.matrix[0][1] = pixman_double_to_fixed(inv.xy);
  t.matrix[0][2] = pixman_double_to_fixed(inv.x0 - c.box.x0);
  t.matrix[1][0] = pixman_double_to_fixed(inv.yx);
  t.matrix[1][1] = pixman_double_to_fixed(inv.yy);
  t.matrix[1][2] = pixman_double_to_fixed(inv.y0 - c.box.y0);
  // Turned pictures are sampled bilinearly; their edges fade into transparency.
  pixman_image_set_transform(c.image, &t);
  pixman_image_set_filter(c.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  // The source position is given in panel coordinates because the transform is applied to it
  // afterwards. The mask has no transform, so its position is relative to (wx, wy).
  pixman_image_composite32(PIXMAN_OP_OVER, c.image, window ? window->image : nullptr, target_image_, part.x0, part.y0,
                           part.x0 - wx, part.y0 - wy, part.x0, part.y0, part.width(), part.height());
  // The image is shared through the cache; a transform left on it would distort the next place()
  // of the same picture.
  pixman_image_set_transform(c.image, nullptr);
  pixman_image_set_filter(c.image, PIXMAN_FILTER_NEAREST, nullptr, 0);
}

void PixmanPanel::draw_gauge(const PlacedGauge& g) {
  const GaugeView& v = g.view;
  const int ox = g.rect.x0, oy = g.rect.y0;
  // Keeps each element inside both its gauge and the panel.
  const Rect clip = g.rect.intersect(target_.bounds());
  for (std::size_t i = 0; i < v.elements.size(); ++i) {
    const ELEMENT_HEADER* e = v.elements[i];
    // States run parallel to elements: index i must mean the same element in both.
    const ElementState& st = v.states[i];
    if (st.hidden) continue;
    const int x = ox + e->position.x, y = oy + e->position.y;
    switch (e->element_type) {
    case ELEMENT_TYPE_STATIC_IMAGE: place(pictures(v.bitmaps, e->resource_id).picture, x, y, clip); break;
    case ELEMENT_TYPE_ICON:
      // No picture for the value means nothing is drawn.
      if (const auto id = icon_picture(as<ELEMENT_ICON>(e), st.values[0])) place(pictures(v.bitmaps, *id).picture, x, y, clip);
      break;
    case ELEMENT_TYPE_SLIDER: {
      int dx, dy;
      slider_shift(as<ELEMENT_SLIDER>(e), st.values[0], st.values[1], dx, dy);
      place(pictures(v.bitmaps, e->resource_id).picture, x + dx, y + dy, clip);
      break;
    }
    case ELEMENT_TYPE_NEEDLE: {
      const Cropped& c = pictures(v.bitmaps, e->resource_id).picture;
      if (!c.image) break;
      const auto& n = as<ELEMENT_NEEDLE>(e);
      Affine a = needle_to_gauge(n, needle_direction(n, st.values[0]));
      // Only the translation changes on the way from gauge to panel coordinates.
      a.x0 += ox, a.y0 += oy;
      map(c, a, clip, nullptr, 0, 0);
      break;
    }
    case ELEMENT_TYPE_STRING: {
      // The glyphs' coverage, painted by the workbench's glyph painter, is the mask of the text's colour.
      const auto& s = as<ELEMENT_STRING>(e);
      if (st.text.empty()) break;
      // strnlen stops at the array's end, so a name that fills it without a terminator is still
      // read within bounds.
      Face* face = fonts_.face({s.font_name, strnlen(s.font_name, sizeof s.font_name)}, s.font_weight);
      const Rect box = Rect::sized(x, y, s.size_x, s.size_y).intersect(clip);
      // A string whose clipped box exceeds the 512 x 64 scratch area is not drawn.
      if (!face || box.empty() || box.width() > text_area_.width() || box.height() > text_area_.height()) break;
      // All strings share the scratch area, so the part about to be composited is cleared of
      // earlier glyphs.
      text_area_.fill(Rect::sized(0, 0, box.width(), box.height()), 0);
      // The negative origin brings the clipped box to (0, 0), while the text keeps its panel
      // position (x, y), so clipping on the left cuts glyphs rather than shifting them.
      face->draw(Target{&text_area_, -box.x0, -box.y0, Rect::sized(0, 0, box.width(), box.height())}, st.text, x, y,
                 s.size_y, pixel(255, 255, 255));
      const std::uint32_t c = s.text_color;
      // Red is the lowest byte. Multiplying by 257 stretches 8 bits to pixman's 16: 0x80 becomes
      // 0x8080 and 0xFF becomes 0xFFFF.
      const pixman_color_t colour{static_cast<std::uint16_t>((c & 0xFF) * 257), static_cast<std::uint16_t>(((c >> 8) & 0xFF) * 257),
                                  static_cast<std::uint16_t>(((c >> 16) & 0xFF) * 257), 0xFFFF};
      pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
      pixman_image_composite32(PIXMAN_OP_OVER, solid, text_, target_image_, 0, 0, 0, 0, box.x0, box.y0, box.width(),
                               box.height());
      pixman_image_unref(solid);
      break;
    }
    case ELEMENT_TYPE_MOVING_IMAGE: {
      const auto& m = as<ELEMENT_MOVING_IMAGE>(e);
      const Pictures& pic = pictures(v.bitmaps, e->resource_id);
      const Pictures& mask = pictures(v.bitmaps, e->resource_id + 1);
      const Picture* p = v.bitmaps->picture(e->resource_id);
      const MaskPicture* k = v.bitmaps->mask(e->resource_id + 1);
      if (!p || !k || !pic.picture.image || !mask.window.image) break;
      // The travel is worked out from the full sizes of picture and mask, not the cropped ones;
      // the crop offsets come in below.
      const int dx = whole_pixels(moving_offset(st.values[0], m.start_x, m.end_x, p->width() - k->width));
      const int dy = whole_pixels(moving_offset(st.values[1], m.start_y, m.end_y, p->height() - k->height));
      // A growing offset slides the picture left and up under a fixed window: x = 100, dx = 5 and
      // a crop at 2 give px = 97.
      const int px = x - dx + pic.picture.box.x0, py = y - dy + pic.picture.box.y0; // the cropped picture's top left
      const int wx = x + mask.window.box.x0, wy = y + mask.window.box.y0;
      const Rect area = Rect::sized(wx, wy, mask.window.box.width(), mask.window.box.height())
                            .intersect(Rect::sized(px, py, pic.picture.box.width(), pic.picture.box.height()))
                            .intersect(clip);
      if (!area.empty())
        pixman_image_composite32(PIXMAN_OP_OVER, pic.picture.image, mask.window.image, target_image_, area.x0 - px,
                                 area.y0 - py, area.x0 - wx, area.y0 - wy, area.x0, area.y0, area.width(), area.height());
      // The overlay goes on last to cover the picture, and is placed even when the picture has
      // slid wholly out of the window.
      place(mask.overlay, x, y, clip);
      break;
    }
    case ELEMENT_TYPE_SPRITE: {
      const Pictures& tex = pictures(v.bitmaps, e->resource_id);
      const Pictures& mask = pictures(v.bitmaps, e->resource_id + 1);
      const Picture* p = v.bitmaps->picture(e->resource_id);
      if (!p || !tex.picture.image || !mask.window.image) break;
      // Takes the uncropped size, since map() accounts for the crop itself.
      Affine a = sprite_to_gauge(as<ELEMENT_SPRITE>(e), p->width(), p->height(), st.values[0], st.values[1], st.values[2]);
      a.x0 += ox, a.y0 += oy;
      const int wx = x + mask.window.box.x0, wy = y + mask.window.box.y0;
      map(tex.picture, a, Rect::sized(wx, wy, mask.window.box.width(), mask.window.box.height()).intersect(clip),
          &mask.window, wx, wy);
      place(mask.overlay, x, y, clip);
      break;
    }
    }
  }
}

// Converts the whole target on each call into the one image it returns by reference. A later
// draw() does not show there until this is called again.
const Image& PixmanPanel::image() {
  const auto* data = reinterpret_cast<const std::uint8_t*>(pixman_image_get_data(target_image_));
  const int stride = pixman_image_get_stride(target_image_);
  for (int y = 0; y < height_; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width_; ++x) target_.set(x, y, swapped(row[x])); // the swap is its own inverse
  }
  return target_;
}

void PixmanPanel::draw() {
  // SRC replaces the old pixels, so nothing of the previous draw remains beneath the OVER steps.
  pixman_image_composite32(PIXMAN_OP_SRC, background_image_, nullptr, target_image_, 0, 0, 0, 0, 0, 0, width_, height_);
  for (const PlacedGauge& g : gauges_) draw_gauge(g);
}

} // namespace kestrin::bench
