/*
 * Draws a gauge's elements in list order and tells which rectangle an element covers. Both entry
 * points pair an element with its state and let std::visit choose the overload for its kind, one
 * set of overloads painting and the other measuring. The two sets share the geometry functions, so
 * a change to where a kind is drawn belongs in both. Complaints go through the DrawContext, which
 * passes on each distinct line once.
 */
#include "gauge_drawing.h"

#include <cstring>

#include "loader/module_bitmaps.h"

namespace kestrin::render {

// The font callback holds this object's address, so the context must stay where it was built for
// as long as its fonts can report.
DrawContext::DrawContext(std::filesystem::path font, Report report, std::vector<std::filesystem::path> font_dirs)
    : report_(report), fonts_(
                           std::move(font), [this](const std::string& line) { this->report(line); }, std::move(font_dirs)) {}

void DrawContext::report(const std::string& line) {
  // Drawing repeats, and so would its complaints. A line is remembered even when there is no
  // receiver.
  if (!reported_.insert(line).second) return;
  if (report_) report_(line);
}

namespace {

const ElementState kNoUpdateYet{};

// An element without a state is drawn from the default one. Returning a reference is sound because
// that default is a constant of the whole program.
const ElementState& state_of(const GaugeView& g, std::size_t i) { return i < g.states.size() ? g.states[i] : kNoUpdateYet; }

// The string's font name: at most its 32 bytes, whether or not the gauge ended it.
std::string_view font_name_of(const ELEMENT_STRING& s) { return {s.font_name, strnlen(s.font_name, sizeof s.font_name)}; }

// Each kind drawn by its rules, from what the last update left in it.
struct ElementDrawer {
  // References only: a drawer is made for one element and lives for one visit.
  const GaugeView& gauge;
  const Target& target;
  DrawContext& context;
  std::size_t index;
  const ElementState& st;

  std::string who() const { return gauge.name + " element " + std::to_string(index + 1); }

  // Null means nothing to draw. A missing picture is reported, but one the bitmap set knows as
  // unreadable is not reported again from here.
  const Picture* picture(int id) const {
    const Picture* p = gauge.bitmaps ? gauge.bitmaps->picture(id) : nullptr;
    if (p == nullptr && !(gauge.bitmaps && gauge.bitmaps->unreadable(id)))
      context.report(who() + ": " + missing_bitmap_text("bitmap", id));
    return p;
  }
  const MaskPicture* mask(int id) const {
    const MaskPicture* m = gauge.bitmaps ? gauge.bitmaps->mask(id) : nullptr;
    if (m == nullptr && !(gauge.bitmaps && gauge.bitmaps->unreadable(id)))
      context.report(who() + ": " + missing_bitmap_text("mask picture", id));
    return m;
  }

  void operator()(const ELEMENT_STATIC_IMAGE* e) const {
    const ELEMENT_HEADER& h = e->header;
    if (const Picture* p = picture(h.resource_id)) draw_picture(target, *p, h.position.x, h.position.y);
  }

  void operator()(const ELEMENT_ICON* icon) const {
    // The value may choose no picture at all. The set is asked directly, so a missing icon picture
    // draws nothing and reports nothing.
    const auto id = icon_picture(*icon, st.values[0]);
    const Picture* p = id && gauge.bitmaps ? gauge.bitmaps->picture(*id) : nullptr;
    if (p) draw_picture(target, *p, icon->header.position.x, icon->header.position.y);
  }

  void operator()(const ELEMENT_NEEDLE* n) const {
    if (const Picture* p = picture(n->header.resource_id))
      draw_mapped(target, *p, needle_to_gauge(*n, needle_direction(*n, st.values[0])));
  }

  void operator()(const ELEMENT_STRING* s) const {
    if (st.text.empty()) return;
    Face* face = context.fonts().face(font_name_of(*s), s->font_weight);
    if (face == nullptr) return;
    // The box only clips; the text still starts at the element's own position, so a long string is
    // cut off, not moved.
    const Target box = target.clipped(Rect::sized(s->header.position.x, s->header.position.y, s->size_x, s->size_y));
    face->draw(box, st.text, s->header.position.x, s->header.position.y, s->size_y, pixel_of_colorref(s->text_color));
  }

  void operator()(const ELEMENT_SLIDER* s) const {
    const Picture* p = picture(s->header.resource_id);
    if (!p) return;
    int dx, dy;
    slider_shift(*s, st.values[0], st.values[1], dx, dy);
    draw_picture(target, *p, s->header.position.x + dx, s->header.position.y + dy);
  }

  void operator()(const ELEMENT_MOVING_IMAGE* m) const {
    const Picture* p = picture(m->header.resource_id);
    const MaskPicture* k = mask(mask_id(m->header));
    // Tested after both lookups, so that one drawing reports both when both are missing.
    if (!p || !k) return;
    const int x = m->header.position.x, y = m->header.position.y;
    // The travel is what the window cannot show: a picture 200 wide behind a mask of 80 has 120,
    // so halfway between start and end it is drawn 60 pixels left of the window.
    const int ox = whole_pixels(moving_offset(st.values[0], m->start_x, m->end_x, p->width() - k->width));
    const int oy = whole_pixels(moving_offset(st.values[1], m->start_y, m->end_y, p->height() - k->height));
    draw_picture_through_window(target, *p, x - ox, y - oy, k->window, x, y);
    // After the picture, so that the mask's own artwork lies over what slides behind it.
    draw_picture(target, k->overlay, x, y);
  }

  void operator()(const ELEMENT_SPRITE* s) const {
    const Picture* p = picture(s->header.resource_id);
    const MaskPicture* k = mask(mask_id(s->header));
    if (!p || !k) return;
    const Affine placed = sprite_to_gauge(*s, p->width(), p->height(), st.values[0], st.values[1], st.values[2]);
    // The window stays at the element's position while the texture turns behind it.
    draw_mapped(target, *p, placed, &k->window, s->header.position.x, s->header.position.y);
    draw_picture(target, k->overlay, s->header.position.x, s->header.position.y);
  }

  void operator()(UnknownElement e) const {
    context.report(who() + ": unknown element kind " + std::to_string(e.header->element_type) + "; nothing is drawn");
  }
};

// The gauge pixels each kind covers as it is drawn now.
struct ElementBounds {
  const BitmapSet& b;
  const ElementState& st;

  static Rect at(const ELEMENT_HEADER& e, const Picture& p) {
    return Rect::sized(e.position.x, e.position.y, p.width(), p.height());
  }

  std::optional<Rect> operator()(const ELEMENT_STATIC_IMAGE* e) const {
    if (const Picture* p = b.picture(e->header.resource_id)) return at(e->header, *p);
    return std::nullopt;
  }
  std::optional<Rect> operator()(const ELEMENT_ICON* icon) const {
    const auto id = icon_picture(*icon, st.values[0]);
    // When the value chooses no picture the header's own is measured, so the icon keeps its bounds
    // although nothing is drawn.
    if (const Picture* p = b.picture(id.value_or(icon->header.resource_id))) return at(icon->header, *p);
    return std::nullopt;
  }
  std::optional<Rect> operator()(const ELEMENT_NEEDLE* n) const {
    if (const Picture* p = b.picture(n->header.resource_id))
      return needle_to_gauge(*n, needle_direction(*n, st.values[0])).bounds_of(p->width(), p->height());
    return std::nullopt;
  }
  std::optional<Rect> operator()(const ELEMENT_STRING* s) const {
    // The whole text box, even while the string is empty.
    return Rect::sized(s->header.position.x, s->header.position.y, s->size_x, s->size_y);
  }
  std::optional<Rect> operator()(const ELEMENT_SLIDER* s) const {
    const Picture* p = b.picture(s->header.resource_id);
    if (!p) return std::nullopt;
    int dx, dy;
    slider_shift(*s, st.values[0], st.values[1], dx, dy);
    return Rect::sized(s->header.position.x + dx, s->header.position.y + dy, p->width(), p->height());
  }
  // A moving image and a sprite cover their mask, whatever slides or turns behind it.
  std::optional<Rect> operator()(const ELEMENT_MOVING_IMAGE* m) const { return mask_bounds(m->header); }
  std::optional<Rect> operator()(const ELEMENT_SPRITE* s) const { return mask_bounds(s->header); }
  std::optional<Rect> operator()(UnknownElement) const { return std::nullopt; }

  std::optional<Rect> mask_bounds(const ELEMENT_HEADER& e) const {
    if (const MaskPicture* m = b.mask(mask_id(e))) return Rect::sized(e.position.x, e.position.y, m->width, m->height);
    return std::nullopt;
  }
};

} // namespace

void draw_gauge(const GaugeView& gauge, const Target& target, DrawContext& context) {
  // Narrows the clip only; elements keep their gauge coordinates. A gauge wholly outside the
  // target ends here.
  const Target t = target.clipped(Rect{0, 0, gauge.width, gauge.height});
  if (t.clip.empty()) return;
  for (std::size_t i = 0; i < gauge.elements.size(); ++i) {
    const ElementState& st = state_of(gauge, i);
    if (st.hidden) continue; // its children still draw: they follow it in the list
    std::visit(ElementDrawer{gauge, t, context, i, st}, element_view(gauge.elements[i]));
  }
}

std::optional<Rect> element_bounds(const GaugeView& gauge, std::size_t index) {
  // Must precede the visit, which dereferences the bitmap set. Hidden elements are measured like
  // the others, and a missing picture gives no bounds and no report.
  if (index >= gauge.elements.size() || gauge.bitmaps == nullptr) return std::nullopt;
  return std::visit(ElementBounds{*gauge.bitmaps, state_of(gauge, index)}, element_view(gauge.elements[index]));
}

} // namespace kestrin::render
