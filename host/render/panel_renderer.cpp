#include "panel_renderer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <tuple>

#include "outlines.h"
#include "panel_background.h"
#include "window_background.h"

namespace kestrin::render {

PanelRenderer::PanelRenderer(RenderSettings settings)
    : settings_(std::move(settings)), context_(settings_.font, settings_.report, settings_.font_dirs) {}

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
    p.module = g->module_name();
    p.view.name = g->id + " (" + p.module + ")";
    p.view.width = g->width;
    p.view.height = g->height;
    p.view.elements = g->elements;
    p.view.states = g->states;
    // A gauge waiting for its module draws nothing in its place.
    p.view.bitmaps = g->module ? &bitmaps_of(*g->module) : nullptr;
    p.view.mouse_rects = g->module ? g->gauge().mouse_rect : nullptr;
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
  scale_onto(image_, drawn.canvas, g.rect, clip);
}

void PanelRenderer::scale_onto(Image& into, const Image& canvas, const Rect& rect, const Rect& clip) {
  if (canvas.width() <= 0 || canvas.height() <= 0) return;
  Affine scale;
  scale.xx = static_cast<double>(rect.width()) / canvas.width();
  scale.yy = static_cast<double>(rect.height()) / canvas.height();
  scale.x0 = rect.x0;
  scale.y0 = rect.y0;
  draw_mapped(Target{&into, 0, 0, clip.intersect(rect)}, canvas, canvas.bounds(), scale);
}

Image PanelRenderer::gauge_alone(const Panel& panel, const GaugeInstance& gauge) {
  for (const PlacedGauge& g : placed_gauges(panel, gauge.window)) {
    if (g.key != &gauge) continue;
    const GaugeView& v = g.view;
    Image own(std::max(v.width, 0), std::max(v.height, 0));
    draw_gauge(v, Target{&own, 0, 0, own.bounds()}, context_);
    if (g.rect.width() == v.width && g.rect.height() == v.height) return own;
    Image placed(std::max(g.rect.width(), 0), std::max(g.rect.height(), 0));
    scale_onto(placed, own, Rect::sized(0, 0, g.rect.width(), g.rect.height()), placed.bounds());
    return placed;
  }
  return Image();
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

bool drawn_at_own_size(const PlacedGauge& g) {
  return g.view.bitmaps != nullptr && g.rect.width() == g.view.width && g.rect.height() == g.view.height;
}

// What an element draws, as runs: the pixels it copies in place as it stands
// (a static image, an icon's current picture, the overlay of a moving image
// or a sprite), whatever lay under them before being overwritten, and the
// window a moving image or a sprite shows its picture through, which it
// changes but need not cover. Other kinds give neither (null).
struct ElementRuns {
  const SpanRows* copied = nullptr;
  const SpanRows* window = nullptr;
  bool known = false; // the element is one of the kinds above
};

// The runs of each kind.
struct RunsOf {
  const BitmapSet& b;
  double value; // the first of the element's values

  ElementRuns operator()(const ELEMENT_STATIC_IMAGE* e) const {
    const Picture* p = b.picture(e->header.resource_id);
    return {p ? &p->opaque : nullptr, nullptr, true};
  }
  ElementRuns operator()(const ELEMENT_ICON* icon) const {
    const auto id = icon_picture(*icon, value);
    const Picture* p = id ? b.picture(*id) : nullptr;
    return {p ? &p->opaque : nullptr, nullptr, true};
  }
  ElementRuns operator()(const ELEMENT_MOVING_IMAGE* m) const { return through_mask(m->header); }
  ElementRuns operator()(const ELEMENT_SPRITE* s) const { return through_mask(s->header); }
  // Turned, shifted or lettered: their bounds stand for them.
  ElementRuns operator()(const ELEMENT_NEEDLE*) const { return {}; }
  ElementRuns operator()(const ELEMENT_SLIDER*) const { return {}; }
  ElementRuns operator()(const ELEMENT_STRING*) const { return {}; }
  ElementRuns operator()(UnknownElement) const { return {}; }

  ElementRuns through_mask(const ELEMENT_HEADER& e) const {
    // Without either picture the element draws nothing at all.
    const Picture* p = b.picture(e.resource_id);
    const MaskPicture* k = b.mask(mask_id(e));
    if (!p || !k) return {nullptr, nullptr, true};
    return {&k->overlay.opaque, &k->window, true};
  }
};

ElementRuns element_runs(const GaugeView& v, std::size_t i) {
  const double value = i < v.states.size() ? v.states[i].values[0] : 0.0;
  return std::visit(RunsOf{*v.bitmaps, value}, element_view(v.elements[i]));
}

// Every run the gauge copies in place, within clip.
void add_copied_runs(const PlacedGauge& g, const Rect& clip, std::vector<PanelRenderer::Runs>& out) {
  const GaugeView& v = g.view;
  if (!drawn_at_own_size(g)) return;
  const Rect within = g.rect.intersect(clip);
  for (std::size_t i = 0; i < v.elements.size(); ++i) {
    if (i < v.states.size() && v.states[i].hidden) continue;
    if (const SpanRows* r = element_runs(v, i).copied)
      out.push_back({r, g.rect.x0 + v.elements[i]->position.x, g.rect.y0 + v.elements[i]->position.y, within});
  }
}

// The spans of window row y that runs reach.
void add_spans(const PanelRenderer::Runs& r, int y, std::vector<Span>& out) {
  // As draw_picture copies it: the runs within their clip.
  if (y < r.clip.y0 || y >= r.clip.y1 || y < r.y || y >= r.y + r.runs->height()) return;
  for (const Span& s : r.runs->row(y - r.y)) {
    const int a = std::max(s.x0 + r.x, r.clip.x0), b = std::min(s.x1 + r.x, r.clip.x1);
    if (a < b) out.push_back({a, b});
  }
}

} // namespace

void PanelRenderer::add_footprint(const PlacedGauge& g, const Rect& clip) {
  const Rect within = g.rect.intersect(clip);
  if (within.empty()) return;
  const GaugeView& v = g.view;
  if (!drawn_at_own_size(g) || touched_.size() + touched_runs_.size() > kMaxTouched) {
    // The whole gauge, once: a panel drawn for hours between full draws keeps a list as long as its gauges.
    const Rect whole = g.rect.intersect(image_.bounds());
    if (std::find(touched_.begin(), touched_.end(), whole) == touched_.end()) touched_.push_back(whole);
    return;
  }
  for (std::size_t i = 0; i < v.elements.size(); ++i) {
    if (i < v.states.size() && v.states[i].hidden) continue;
    const int x = g.rect.x0 + v.elements[i]->position.x, y = g.rect.y0 + v.elements[i]->position.y;
    if (const ElementRuns runs = element_runs(v, i); runs.known) {
      if (runs.copied) touched_runs_.push_back({runs.copied, x, y, within});
      if (runs.window) touched_runs_.push_back({runs.window, x, y, within});
      continue;
    }
    const auto b = element_bounds(v, i);
    if (!b) continue;
    // A turned picture's edge fades into the ring of pixels around its bounds.
    const Rect r = Rect{b->x0 - 2, b->y0 - 2, b->x1 + 2, b->y1 + 2}.translate(g.rect.x0, g.rect.y0).intersect(within);
    if (!r.empty()) touched_.push_back(r);
  }
}

void PanelRenderer::restore_background(std::span<const PlacedGauge> gauges) {
  const Image& from = background(gauges);
  const Rect bounds = image_.bounds();
  std::vector<Runs> copied;
  for (const PlacedGauge& g : gauges) add_copied_runs(g, bounds, copied);
  if (copied != copied_ || touched_ != restored_touched_ || touched_runs_ != restored_touched_runs_ ||
      uncovered_.height() != image_.height()) {
    copied_ = copied;
    restored_touched_ = touched_;
    restored_touched_runs_ = touched_runs_;
    uncovered_ = SpanRows(image_.height());
    std::vector<Span> covered, area;
    for (int y = 0; y < image_.height(); ++y) {
      covered.clear();
      for (const Runs& c : copied) add_spans(c, y, covered);
      // Where no draw since the last full one reached, the window holds its
      // background already; elsewhere, what no picture covers is restored.
      area.clear();
      for (const Rect& r : touched_)
        if (y >= r.y0 && y < r.y1) area.push_back({r.x0, r.x1});
      for (const Runs& c : touched_runs_) add_spans(c, y, area);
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

void PanelRenderer::restore_within(std::span<const PlacedGauge> gauges, const Rect& damage) {
  const Image& from = background(gauges);
  std::vector<Runs> copied;
  for (const PlacedGauge& g : gauges)
    if (!g.rect.intersect(damage).empty()) add_copied_runs(g, damage, copied);
  if (copied.empty()) return image_.copy_from(from, damage);
  std::vector<Span> covered;
  for (int y = damage.y0; y < damage.y1; ++y) {
    covered.clear();
    for (const Runs& c : copied) add_spans(c, y, covered);
    std::sort(covered.begin(), covered.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
    const Pixel* src = from.row(y);
    Pixel* dst = image_.row(y);
    int x = damage.x0;
    for (const Span& c : covered) {
      if (c.x0 > x) std::memcpy(dst + x, src + x, static_cast<std::size_t>(c.x0 - x) * sizeof(Pixel));
      x = std::max(x, c.x1);
    }
    if (x < damage.x1) std::memcpy(dst + x, src + x, static_cast<std::size_t>(damage.x1 - x) * sizeof(Pixel));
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
    touched_.clear();
    touched_runs_.clear();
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

  damaged_.clear();
  if (full_redraw_) {
    damaged_.push_back(image_.bounds());
    // Outlines reach past the gauges, over the sheet: after them, all of it comes back.
    if (!first_draw_ && outlined_)
      image_.copy_from(background(gauges), image_.bounds());
    else if (!first_draw_)
      restore_background(gauges);
    first_draw_ = false;
    outlined_ = outlines;
    touched_.clear();
    touched_runs_.clear();
    for (std::size_t i = 0; i < gauges.size(); ++i) {
      drawn_[i].canvas_current = false;
      draw_placed(gauges[i], drawn_[i], image_.bounds());
      add_footprint(gauges[i], image_.bounds());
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
    damaged_.push_back(damage);
    restore_within(gauges, damage);
    // Everything under and over the damaged rectangle, in panel order.
    for (std::size_t j = 0; j < gauges.size(); ++j)
      if (!gauges[j].rect.intersect(damage).empty()) {
        draw_placed(gauges[j], drawn_[j], damage);
        add_footprint(gauges[j], damage);
      }
    remember(drawn_[i].shown, gauges[i].view.states);
  }
  return stats;
}

} // namespace kestrin::render
