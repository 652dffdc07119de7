// A gauge's mouse rectangles as the panel takes clicks in them.
//
// The list is read in order up to its end record: a parent sets the box its
// children are placed in (0,0,0,0: the whole gauge), and each child is a box
// in gauge pixels with its cursor, its mouse flags and its mouse function. A
// click goes to the first child whose box holds the point and whose flags
// take the click, so a child can never be reached when the children before
// it in the list cover every gauge pixel of its box, when its flags take no
// click the workbench sends (a left single click), or when its box covers no
// pixel of the gauge. The dispatch, the mouse outlines, inspect, the live
// page and lint all read the list through this one walk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gauge_records.h"

namespace kestrin {

// Rectangles read before a list without an end record is given up.
constexpr int kMaxMouseRects = 256;

struct MouseArea {
  int index = 0;                   // in the gauge's list
  PIXBOX box{};                    // gauge pixels, the parent's offset applied
  const MOUSERECT* rect = nullptr; // the child record
  std::vector<int> covered_by;     // the earlier children that cover all of it
  // Why no click reaches it ("rectangle 1 covers it"); empty when one can.
  std::string never_reached;
  bool reached() const { return never_reached.empty(); }
};

// The point lies in the box.
inline bool box_holds(const PIXBOX& box, double x, double y) {
  return x >= box.x && y >= box.y && x < static_cast<double>(box.x) + box.size_x &&
         y < static_cast<double>(box.y) + box.size_y;
}

// A child's box placed in its parent's; a place beyond the int range is held at its end.
inline PIXBOX placed_in(const PIXBOX& parent, const PIXBOX& child) {
  const auto held = [](long long v) {
    return static_cast<SINT32>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  };
  return {held(static_cast<long long>(parent.x) + child.x), held(static_cast<long long>(parent.y) + child.y), child.size_x,
          child.size_y};
}

// Each child rectangle in list order, in gauge pixels, as fn(index, box, rect).
template <class Fn> void each_child_rect(const MOUSERECT* rects, int gauge_width, int gauge_height, Fn&& fn) {
  if (rects == nullptr) return;
  PIXBOX parent{0, 0, gauge_width, gauge_height};
  for (int i = 0; i < kMaxMouseRects && rects[i].rect_type != MOUSE_RECT_EOL; ++i) {
    const MOUSERECT& r = rects[i];
    if (r.rect_type == MOUSE_RECT_PARENT) {
      parent = r.relative_box;
      if (parent.size_x == 0 && parent.size_y == 0) parent = PIXBOX{0, 0, gauge_width, gauge_height};
    } else if (r.rect_type == MOUSE_RECT_CHILD) {
      fn(i, placed_in(parent, r.relative_box), r);
    }
  }
}

// The child rectangle a click of that kind at a gauge point goes to, or -1.
int child_rect_at(const MOUSERECT* rects, int gauge_width, int gauge_height, double x, double y, UINT32 click);

// Every child rectangle, and whether a click can reach it.
std::vector<MouseArea> mouse_areas(const MOUSERECT* rects, int gauge_width, int gauge_height);

} // namespace kestrin
