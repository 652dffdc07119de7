/*
 * Picks the child rectangle that takes a click, and works out why a left single click cannot reach
 * a child. Both go through each_child_rect, so their indexes and placed boxes agree. The reach
 * check clips a child's box to the gauge, then lays the earlier children that take the same click
 * over it. The first reason found goes into never_reached, which stays empty for a child that can
 * be reached.
 */
#include "mouse_areas.h"

#include <algorithm>
#include <cstdio>

namespace kestrin {

namespace {

// A box as [x0, x1) x [y0, y1), wide enough that no edge wraps.
struct Span2 {
  long long x0, y0, x1, y1;
  // Boxes that do not meet leave crossed edges in intersect: [0, 4) with [6, 9) gives x0 6 and x1
  // 4. A result has to be tested here before its edges are used.
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  Span2 intersect(const Span2& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

Span2 span_of(const PIXBOX& b) {
  return {b.x, b.y, static_cast<long long>(b.x) + b.size_x, static_cast<long long>(b.y) + b.size_y};
}

// Whether the boxes together cover all of target: every cell between their edges is inside one.
bool covers(const Span2& target, const std::vector<Span2>& boxes) {
  std::vector<long long> xs{target.x0, target.x1}, ys{target.y0, target.y1};
  for (const Span2& b : boxes) {
    xs.push_back(b.x0), xs.push_back(b.x1);
    ys.push_back(b.y0), ys.push_back(b.y1);
  }
  const auto settle = [](std::vector<long long>& v, long long lo, long long hi) {
    std::erase_if(v, [&](long long e) { return e < lo || e > hi; });
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  };
  settle(xs, target.x0, target.x1);
  settle(ys, target.y0, target.y1);
  for (std::size_t a = 0; a + 1 < xs.size(); ++a)
    for (std::size_t b = 0; b + 1 < ys.size(); ++b) {
      // No box edge runs inside a cell, so its low corner answers for all of it. A target from 0
      // to 10 with boxes 0 to 6 and 7 to 10 has the edges 0, 6, 7 and 10, and corner 6 lies in
      // neither box.
      const long long x = xs[a], y = ys[b];
      const bool inside = std::any_of(boxes.begin(), boxes.end(),
                                      [&](const Span2& s) { return x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1; });
      if (!inside) return false;
    }
  return true;
}

std::string covered_text(const std::vector<int>& by) {
  if (by.size() == 1) return "rectangle " + std::to_string(by[0]) + " covers it";
  std::string list;
  for (std::size_t k = 0; k < by.size(); ++k)
    list += (k == 0 ? "" : k + 1 == by.size() ? " and " : ", ") + std::to_string(by[k]);
  return "rectangles " + list + " cover it";
}

} // namespace

int child_rect_at(const MOUSERECT* rects, int gauge_width, int gauge_height, double x, double y, UINT32 click) {
  int found = -1;
  each_child_rect(rects, gauge_width, gauge_height, [&](int i, const PIXBOX& box, const MOUSERECT& r) {
    // The walk runs to its end, so the test on found is what keeps the first match.
    if (found < 0 && box_holds(box, x, y) && (r.mouse_flags & click) != 0) found = i;
  });
  return found;
}

std::vector<MouseArea> mouse_areas(const MOUSERECT* rects, int gauge_width, int gauge_height) {
  std::vector<MouseArea> areas;
  each_child_rect(rects, gauge_width, gauge_height, [&](int i, const PIXBOX& box, const MOUSERECT& r) {
    areas.push_back({i, box, &r, {}, {}});
  });
  const Span2 gauge{0, 0, gauge_width, gauge_height};
  for (std::size_t j = 0; j < areas.size(); ++j) {
    MouseArea& a = areas[j];
    const Span2 on_gauge = span_of(a.box).intersect(gauge);
    if (on_gauge.empty()) {
      a.never_reached = "its box covers no pixel of the gauge";
      continue;
    }
    if ((a.rect->mouse_flags & MOUSE_LEFTSINGLE) == 0) {
      char flags[16];
      std::snprintf(flags, sizeof flags, "0x%08X", a.rect->mouse_flags);
      a.never_reached =
          std::string("its mouse_flags ") + flags + " take no left single click, the click the workbench sends";
      continue;
    }
    std::vector<Span2> earlier;
    std::vector<int> by;
    for (std::size_t k = 0; k < j; ++k) {
      // A child that ignores the left single click lets it through to later ones, so it hides
      // nothing.
      if ((areas[k].rect->mouse_flags & MOUSE_LEFTSINGLE) == 0) continue;
      const Span2 overlap = span_of(areas[k].box).intersect(on_gauge);
      if (overlap.empty()) continue;
      earlier.push_back(overlap);
      by.push_back(areas[k].index);
    }
    if (!earlier.empty() && covers(on_gauge, earlier)) {
      a.covered_by = by;
      a.never_reached = covered_text(by);
    }
  }
  return areas;
}

} // namespace kestrin
