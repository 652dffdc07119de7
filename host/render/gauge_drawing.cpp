#include "gauge_drawing.h"

#include <cstring>

namespace kestrin::render {

DrawContext::DrawContext(std::filesystem::path font, Report report)
    : report_(report), fonts_(std::move(font), [this](const std::string& line) { this->report(line); }) {}

void DrawContext::report(const std::string& line) {
  if (!reported_.insert(line).second) return;
  if (report_) report_(line);
}

namespace {

const ElementState kNoUpdateYet{};

const ElementState& state_of(const GaugeView& g, std::size_t i) { return i < g.states.size() ? g.states[i] : kNoUpdateYet; }

template <class Element>
const Element& as(const ELEMENT_HEADER* e) {
  return *reinterpret_cast<const Element*>(e);
}

// The string's font name: at most its 32 bytes, whether or not the gauge ended it.
std::string_view font_name_of(const ELEMENT_STRING& s) {
  return {s.font_name, strnlen(s.font_name, sizeof s.font_name)};
}

struct ElementDrawer {
  const GaugeView& gauge;
  const Target& target;
  DrawContext& context;
  std::size_t index;

  std::string who() const { return gauge.name + " element " + std::to_string(index + 1); }

  const Picture* picture(int id) const {
    const Picture* p = gauge.bitmaps ? gauge.bitmaps->picture(id) : nullptr;
    if (p == nullptr && !(gauge.bitmaps && gauge.bitmaps->unreadable(id)))
      context.report(who() + ": bitmap " + std::to_string(id) + " is not among the module's bitmaps; nothing is drawn");
    return p;
  }
  const MaskPicture* mask(int id) const {
    const MaskPicture* m = gauge.bitmaps ? gauge.bitmaps->mask(id) : nullptr;
    if (m == nullptr && !(gauge.bitmaps && gauge.bitmaps->unreadable(id)))
      context.report(who() + ": mask picture " + std::to_string(id) + " is not among the module's bitmaps; nothing is drawn");
    return m;
  }

  void static_image(const ELEMENT_HEADER& e) {
    if (const Picture* p = picture(e.resource_id)) draw_picture(target, *p, e.position.x, e.position.y);
  }

  void icon(const ELEMENT_ICON& icon, double value) {
    const auto id = icon_picture(icon, value);
    const Picture* p = id && gauge.bitmaps ? gauge.bitmaps->picture(*id) : nullptr;
    if (p) draw_picture(target, *p, icon.header.position.x, icon.header.position.y);
  }

  void needle(const ELEMENT_NEEDLE& n, double value) {
    if (const Picture* p = picture(n.header.resource_id))
      draw_mapped(target, *p, needle_to_gauge(n, needle_direction(n, value)));
  }

  void string(const ELEMENT_STRING& s, const std::string& text) {
    if (text.empty()) return;
    Face* face = context.fonts().face(font_name_of(s), s.font_weight);
    if (face == nullptr) return;
    const Target box = target.clipped(Rect::sized(s.header.position.x, s.header.position.y, s.size_x, s.size_y));
    face->draw(box, text, s.header.position.x, s.header.position.y, s.size_y, pixel_of_colorref(s.text_color));
  }

  void slider(const ELEMENT_SLIDER& s, double x_value, double y_value) {
    const Picture* p = picture(s.header.resource_id);
    if (!p) return;
    int dx, dy;
    slider_shift(s, x_value, y_value, dx, dy);
    draw_picture(target, *p, s.header.position.x + dx, s.header.position.y + dy);
  }

  void moving_image(const ELEMENT_MOVING_IMAGE& m, double x_value, double y_value) {
    const Picture* p = picture(m.header.resource_id);
    const MaskPicture* k = mask(m.header.resource_id + 1);
    if (!p || !k) return;
    const int x = m.header.position.x, y = m.header.position.y;
    const int ox = whole_pixels(moving_offset(x_value, m.start_x, m.end_x, p->width() - k->width));
    const int oy = whole_pixels(moving_offset(y_value, m.start_y, m.end_y, p->height() - k->height));
    draw_picture_through_window(target, *p, x - ox, y - oy, k->window, x, y);
    draw_picture(target, k->overlay, x, y);
  }

  void sprite(const ELEMENT_SPRITE& s, const double* values) {
    const Picture* p = picture(s.header.resource_id);
    const MaskPicture* k = mask(s.header.resource_id + 1);
    if (!p || !k) return;
    const Affine placed = sprite_to_gauge(s, p->width(), p->height(), values[0], values[1], values[2]);
    draw_mapped(target, *p, placed, &k->window, s.header.position.x, s.header.position.y);
    draw_picture(target, k->overlay, s.header.position.x, s.header.position.y);
  }
};

} // namespace

void draw_gauge(const GaugeView& gauge, const Target& target, DrawContext& context) {
  const Target t = target.clipped(Rect{0, 0, gauge.width, gauge.height});
  if (t.clip.empty()) return;
  for (std::size_t i = 0; i < gauge.elements.size(); ++i) {
    const ELEMENT_HEADER* e = gauge.elements[i];
    const ElementState& st = state_of(gauge, i);
    if (st.hidden) continue; // its children still draw: they follow it in the list
    ElementDrawer d{gauge, t, context, i};
    switch (e->element_type) {
    case ELEMENT_TYPE_STATIC_IMAGE: d.static_image(*e); break;
    case ELEMENT_TYPE_ICON: d.icon(as<ELEMENT_ICON>(e), st.values[0]); break;
    case ELEMENT_TYPE_NEEDLE: d.needle(as<ELEMENT_NEEDLE>(e), st.values[0]); break;
    case ELEMENT_TYPE_STRING: d.string(as<ELEMENT_STRING>(e), st.text); break;
    case ELEMENT_TYPE_SLIDER: d.slider(as<ELEMENT_SLIDER>(e), st.values[0], st.values[1]); break;
    case ELEMENT_TYPE_MOVING_IMAGE: d.moving_image(as<ELEMENT_MOVING_IMAGE>(e), st.values[0], st.values[1]); break;
    case ELEMENT_TYPE_SPRITE: d.sprite(as<ELEMENT_SPRITE>(e), st.values); break;
    default:
      context.report(gauge.name + " element " + std::to_string(i + 1) + ": unknown element kind " +
                     std::to_string(e->element_type) + "; nothing is drawn");
      break;
    }
  }
}

std::optional<Rect> element_bounds(const GaugeView& gauge, std::size_t index) {
  if (index >= gauge.elements.size() || gauge.bitmaps == nullptr) return std::nullopt;
  const ELEMENT_HEADER* e = gauge.elements[index];
  const ElementState& st = state_of(gauge, index);
  const BitmapSet& b = *gauge.bitmaps;
  const int x = e->position.x, y = e->position.y;
  switch (e->element_type) {
  case ELEMENT_TYPE_STATIC_IMAGE:
    if (const Picture* p = b.picture(e->resource_id)) return Rect::sized(x, y, p->width(), p->height());
    break;
  case ELEMENT_TYPE_ICON: {
    const auto id = icon_picture(as<ELEMENT_ICON>(e), st.values[0]);
    if (const Picture* p = b.picture(id.value_or(e->resource_id))) return Rect::sized(x, y, p->width(), p->height());
    break;
  }
  case ELEMENT_TYPE_NEEDLE: {
    const auto& n = as<ELEMENT_NEEDLE>(e);
    if (const Picture* p = b.picture(e->resource_id))
      return needle_to_gauge(n, needle_direction(n, st.values[0])).bounds_of(p->width(), p->height());
    break;
  }
  case ELEMENT_TYPE_STRING: {
    const auto& s = as<ELEMENT_STRING>(e);
    return Rect::sized(x, y, s.size_x, s.size_y);
  }
  case ELEMENT_TYPE_SLIDER:
    if (const Picture* p = b.picture(e->resource_id)) {
      int dx, dy;
      slider_shift(as<ELEMENT_SLIDER>(e), st.values[0], st.values[1], dx, dy);
      return Rect::sized(x + dx, y + dy, p->width(), p->height());
    }
    break;
  case ELEMENT_TYPE_MOVING_IMAGE:
  case ELEMENT_TYPE_SPRITE:
    if (const MaskPicture* m = b.mask(e->resource_id + 1)) return Rect::sized(x, y, m->width, m->height);
    break;
  }
  return std::nullopt;
}

} // namespace kestrin::render
