#include "panel_renderer.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <stdexcept>

#include "outlines.h"
#include "panel_background.h"
#include "window_background.h"

namespace kestrin::render {

PanelRenderer::PanelRenderer(RenderSettings settings)
    : settings_(std::move(settings)), context_(settings_.font, settings_.report) {}

PanelRenderer::~PanelRenderer() = default;

const BitmapSet& PanelRenderer::bitmaps_of(const GaugeModule& module) {
  auto& set = bitmaps_[{&module, module.path().string()}];
  if (!set) set = BitmapSet::of_module(module, [this](const std::string& line) { context_.report(line); });
  return *set;
}

std::vector<PlacedGauge> PanelRenderer::placed_gauges(const Panel& panel, int window) {
  std::vector<PlacedGauge> placed;
  for (const auto& g : panel.gauges()) {
    if (g->window != window) continue;
    PlacedGauge p;
    p.key = g.get();
    p.module = g->module->name();
    p.view.name = g->id + " (" + p.module + ")";
    p.view.width = g->width;
    p.view.height = g->height;
    p.view.elements = g->elements;
    p.view.states = g->states;
    p.view.bitmaps = &bitmaps_of(*g->module);
    p.view.mouse_rects = g->gauge().mouse_rect;
    p.rect = Rect::sized(g->placement.x, g->placement.y, g->drawn_width(), g->drawn_height());
    placed.push_back(std::move(p));
  }
  return placed;
}

void PanelRenderer::window_size(const Panel& panel, int window, std::span<const PlacedGauge>, int& width, int& height) {
  std::tie(width, height) = panel.window_size(window);
}

DrawStats PanelRenderer::draw(const Panel& panel, int window) {
  const std::vector<PlacedGauge> gauges = placed_gauges(panel, window);
  int width, height;
  window_size(panel, window, gauges, width, height);
  // The workbench's own panels are decorated; a panel.cfg's window shows its own bitmap or nothing.
  WindowLook look;
  if (window >= 0 && window < static_cast<int>(panel.windows().size())) {
    const PanelWindow& w = panel.windows()[static_cast<std::size_t>(window)];
    look = {w.decorated, w.background};
  }
  if (look.decorated != look_.decorated || look.bitmap != look_.bitmap) image_ = Image(); // another look: draw it all
  look_ = look;
  return draw(width, height, gauges);
}

bool PanelRenderer::same_layout(int width, int height, std::span<const PlacedGauge> gauges) const {
  if (width != image_.width() || height != image_.height() || gauges.size() != drawn_.size()) return false;
  for (std::size_t i = 0; i < gauges.size(); ++i)
    if (gauges[i].key != drawn_[i].key || gauges[i].rect != drawn_[i].rect || gauges[i].module != drawn_[i].module)
      return false;
  return true;
}

bool PanelRenderer::shows_the_same(const std::vector<Shown>& shown, std::span<const ElementState> states) {
  if (shown.size() != states.size()) return false;
  for (std::size_t i = 0; i < states.size(); ++i) {
    const Shown& s = shown[i];
    const ElementState& st = states[i];
    // Bit for bit, so that a NaN that stays a NaN counts as unchanged.
    if (s.hidden != st.hidden || std::memcmp(s.values, st.values, sizeof s.values) != 0 || s.text != st.text) return false;
  }
  return true;
}

void PanelRenderer::remember(std::vector<Shown>& shown, std::span<const ElementState> states) {
  shown.resize(states.size());
  for (std::size_t i = 0; i < states.size(); ++i) {
    std::memcpy(shown[i].values, states[i].values, sizeof shown[i].values);
    shown[i].hidden = states[i].hidden;
    shown[i].text = states[i].text;
  }
}

void PanelRenderer::draw_placed(const PlacedGauge& g, Drawn& drawn, const Rect& clip) {
  const GaugeView& v = g.view;
  if (g.rect.width() == v.width && g.rect.height() == v.height) {
    draw_gauge(v, Target{&image_, g.rect.x0, g.rect.y0, clip}, context_);
    return;
  }
  // Another size: the gauge at its own size first, then scaled onto the panel.
  if (!drawn.canvas_current || drawn.canvas.width() != v.width || drawn.canvas.height() != v.height) {
    drawn.canvas = Image(v.width, v.height);
    draw_gauge(v, Target{&drawn.canvas, 0, 0, drawn.canvas.bounds()}, context_);
    drawn.canvas_current = true;
  }
  if (v.width <= 0 || v.height <= 0) return;
  Affine scale;
  scale.xx = static_cast<double>(g.rect.width()) / v.width;
  scale.yy = static_cast<double>(g.rect.height()) / v.height;
  scale.x0 = g.rect.x0;
  scale.y0 = g.rect.y0;
  draw_mapped(Target{&image_, 0, 0, clip.intersect(g.rect)}, drawn.canvas, drawn.canvas.bounds(), scale);
}

void PanelRenderer::draw_outlines(std::span<const PlacedGauge> gauges) {
  Face* face = context_.fonts().workbench_face();
  for (const PlacedGauge& g : gauges) {
    if (settings_.outline_elements) draw_element_outlines(image_, g, face);
    if (settings_.outline_mouse) draw_mouse_outlines(image_, g, face);
  }
}

void PanelRenderer::paint_background(Image& into, std::span<const PlacedGauge> gauges) {
  if (settings_.panel_background && look_.decorated)
    paint_panel_background(into, gauges, context_.fonts().workbench_face());
  else if (settings_.panel_background && !look_.bitmap.empty())
    paint_window_background(into, look_.bitmap, [this](const std::string& line) { context_.report(line); });
}

const Image& PanelRenderer::background(std::span<const PlacedGauge> gauges) {
  if (background_.width() != image_.width() || background_.height() != image_.height()) {
    background_ = Image(image_.width(), image_.height());
    paint_background(background_, gauges);
  }
  return background_;
}

namespace {

// The picture of a gauge's root, drawn first and copied where it is opaque,
// when the gauge is drawn at its own size; null otherwise.
// Every picture a gauge copies in place as it stands (static images and
// icons, drawn at the gauge's own size): whatever lies under their opaque
// pixels before is overwritten, so it need not be the background.
void add_copied_pictures(const PlacedGauge& g, const Rect& bounds, std::vector<PanelRenderer::Copied>& out) {
  const GaugeView& v = g.view;
  if (v.bitmaps == nullptr || g.rect.width() != v.width || g.rect.height() != v.height) return;
  const Rect clip = g.rect.intersect(bounds);
  for (std::size_t i = 0; i < v.elements.size(); ++i) {
    const ELEMENT_HEADER* e = v.elements[i];
    const bool hidden = i < v.states.size() && v.states[i].hidden;
    if (hidden) continue;
    const Picture* p = nullptr;
    if (e->element_type == ELEMENT_TYPE_STATIC_IMAGE) {
      p = v.bitmaps->picture(e->resource_id);
    } else if (e->element_type == ELEMENT_TYPE_ICON) {
      const double value = i < v.states.size() ? v.states[i].values[0] : 0.0;
      if (const auto id = icon_picture(*reinterpret_cast<const ELEMENT_ICON*>(e), value)) p = v.bitmaps->picture(*id);
    }
    if (p) out.push_back({p, g.rect.x0 + e->position.x, g.rect.y0 + e->position.y, clip});
  }
}

} // namespace

void PanelRenderer::restore_background(std::span<const PlacedGauge> gauges) {
  const Image& from = background(gauges);
  const Rect bounds = image_.bounds();
  std::vector<Copied> copied;
  for (const PlacedGauge& g : gauges) add_copied_pictures(g, bounds, copied);
  if (copied != copied_ || uncovered_.height() != image_.height()) {
    copied_ = copied;
    uncovered_ = SpanRows(image_.height());
    std::vector<Span> covered, area;
    for (int y = 0; y < image_.height(); ++y) {
      covered.clear();
      for (const Copied& c : copied) {
        // As draw_picture copies it: the picture's runs, within the gauge and the window.
        if (y < c.clip.y0 || y >= c.clip.y1 || y < c.y || y >= c.y + c.picture->height()) continue;
        for (const Span& s : c.picture->opaque.row(y - c.y)) {
          const int a = std::max(s.x0 + c.x, c.clip.x0), b = std::min(s.x1 + c.x, c.clip.x1);
          if (a < b) covered.push_back({a, b});
        }
      }
      // Outside every gauge the window holds its background already; within
      // them, what no root covers is restored.
      area.clear();
      for (const PlacedGauge& g : gauges) {
        const Rect r = g.rect.intersect(bounds);
        if (!r.empty() && y >= r.y0 && y < r.y1) area.push_back({r.x0, r.x1});
      }
      const auto by_start = [](const Span& a, const Span& b) { return a.x0 < b.x0; };
      std::sort(covered.begin(), covered.end(), by_start);
      std::sort(area.begin(), area.end(), by_start);
      std::size_t c = 0;
      int done = 0; // pixels of the row settled so far
      for (const Span& a : area) {
        int x = std::max(a.x0, done);
        while (x < a.x1) {
          while (c < covered.size() && covered[c].x1 <= x) ++c;
          if (c < covered.size() && covered[c].x0 <= x) {
            x = covered[c].x1;
            continue;
          }
          const int end = c < covered.size() ? std::min(a.x1, covered[c].x0) : a.x1;
          uncovered_.add(x, end);
          x = end;
        }
        done = std::max(done, a.x1);
      }
      uncovered_.end_row(y);
    }
  }
  for (int y = 0; y < image_.height(); ++y) {
    const Pixel* src = from.row(y);
    Pixel* dst = image_.row(y);
    for (const Span& s : uncovered_.row(y))
      std::memcpy(dst + s.x0, src + s.x0, static_cast<std::size_t>(s.x1 - s.x0) * sizeof(Pixel));
  }
}

DrawStats PanelRenderer::draw(int width, int height, std::span<const PlacedGauge> gauges) {
  if (width > kMaxWindowSide || height > kMaxWindowSide)
    throw std::runtime_error("the window is " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels; at most " + std::to_string(kMaxWindowSide) + " each way can be drawn");
  DrawStats stats;
  const bool outlines = settings_.outline_elements || settings_.outline_mouse;
  if (!same_layout(width, height, gauges)) {
    full_redraw_ = true;
    background_ = Image();
    copied_.clear();
    image_ = Image(width, height);
    // The first draw paints the background straight into the window; it is
    // painted again, and kept, when a later draw restores from it. A single
    // picture of the panel then makes one window's worth of pixels, not two.
    paint_background(image_, gauges);
    first_draw_ = true;
    outlined_ = false;
    drawn_.assign(gauges.size(), Drawn{});
    for (std::size_t i = 0; i < gauges.size(); ++i) {
      drawn_[i].key = gauges[i].key;
      drawn_[i].rect = gauges[i].rect;
      drawn_[i].module = gauges[i].module;
    }
  }

  std::vector<char> changed(gauges.size(), 0);
  bool any = false;
  for (std::size_t i = 0; i < gauges.size(); ++i) {
    changed[i] = full_redraw_ || !shows_the_same(drawn_[i].shown, gauges[i].view.states);
    any = any || changed[i];
  }
  // The outlines are drawn over neighbouring gauges too: with them, any change redraws all.
  if (outlines && any) full_redraw_ = true;

  if (full_redraw_) {
    // Outlines reach past the gauges, over the sheet: after them, all of it comes back.
    if (!first_draw_ && outlined_) image_.copy_from(background(gauges), image_.bounds());
    else if (!first_draw_) restore_background(gauges);
    first_draw_ = false;
    outlined_ = outlines;
    for (std::size_t i = 0; i < gauges.size(); ++i) {
      drawn_[i].canvas_current = false;
      draw_placed(gauges[i], drawn_[i], image_.bounds());
      remember(drawn_[i].shown, gauges[i].view.states);
    }
    if (outlines) draw_outlines(gauges);
    stats.drawn = static_cast<int>(gauges.size());
    full_redraw_ = false;
    return stats;
  }

  for (std::size_t i = 0; i < gauges.size(); ++i)
    if (changed[i]) drawn_[i].canvas_current = false;
  for (std::size_t i = 0; i < gauges.size(); ++i) {
    if (!changed[i]) {
      ++stats.unchanged;
      continue;
    }
    ++stats.drawn;
    const Rect damage = gauges[i].rect.intersect(image_.bounds());
    image_.copy_from(background(gauges), damage);
    // Everything under and over the damaged rectangle, in panel order.
    for (std::size_t j = 0; j < gauges.size(); ++j)
      if (!gauges[j].rect.intersect(damage).empty()) draw_placed(gauges[j], drawn_[j], damage);
    remember(drawn_[i].shown, gauges[i].view.states);
  }
  return stats;
}

} // namespace kestrin::render
