// Which child mouse rectangles a click can reach, on small lists of a 40 x 30
// gauge: a child covered by one earlier child or by several together, one
// only partly covered, one whose flags take no left click, one off the gauge,
// children placed in a parent's box; and that the dispatch sends a click to
// the first child that takes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/mouse_areas.h"

namespace kestrin {
namespace {

constexpr int kWidth = 40, kHeight = 30;

MOUSERECT parent(PIXBOX box = {0, 0, 0, 0}) { return {MOUSE_RECT_PARENT, box, CURSOR_NONE, 0, 0, 0, nullptr, nullptr}; }
MOUSERECT child(PIXBOX box, UINT32 flags = MOUSE_LEFTSINGLE) {
  return {MOUSE_RECT_CHILD, box, CURSOR_HAND, 0, flags, 0, nullptr, nullptr};
}

struct Case {
  const char* what;
  std::vector<MOUSERECT> children; // between the parent and the end records
  std::vector<std::string> never;  // each child's reason, "" where a click reaches it
  PIXBOX parent_box{0, 0, 0, 0};
};

TEST(MouseAreas, SayWhichChildrenNoClickReaches) {
  const Case cases[] = {
      {"two apart", {child({0, 0, 10, 10}), child({20, 0, 10, 10})}, {"", ""}},
      {"the same box twice", {child({0, 0, 10, 10}), child({0, 0, 10, 10})}, {"", "rectangle 1 covers it"}},
      {"inside an earlier one", {child({0, 0, 40, 30}), child({5, 5, 4, 4})}, {"", "rectangle 1 covers it"}},
      {"covered by two together",
       {child({0, 0, 20, 30}), child({20, 0, 20, 30}), child({10, 10, 20, 10})},
       {"", "", "rectangles 1 and 2 cover it"}},
      {"one pixel left uncovered", {child({0, 0, 10, 10}), child({0, 0, 10, 9}), child({0, 0, 10, 11})}, {"", "rectangle 1 covers it", ""}},
      {"covered only where it lies on the gauge", {child({30, 20, 10, 10}), child({30, 20, 20, 20})},
       {"", "rectangle 1 covers it"}},
      {"an earlier child that takes no left click covers nothing",
       {child({0, 0, 40, 30}, 0), child({0, 0, 10, 10})},
       {"its mouse_flags 0x00000000 take no left single click, the click the workbench sends", ""}},
      {"off the gauge", {child({40, 0, 5, 5}), child({-10, -10, 10, 10}), child({0, 0, 0, 5})},
       {"its box covers no pixel of the gauge", "its box covers no pixel of the gauge",
        "its box covers no pixel of the gauge"}},
      {"placed in the parent's box", {child({0, 0, 10, 10}), child({10, 0, 10, 10})}, {"", "its box covers no pixel of the gauge"},
       {30, 20, 10, 10}},
      {"a box at the end of the int range", {child({0, 0, 40, 30}), child({2147483600, 0, 2147483647, 30})},
       {"", "its box covers no pixel of the gauge"}},
  };
  for (const Case& c : cases) {
    std::vector<MOUSERECT> list{parent(c.parent_box)};
    list.insert(list.end(), c.children.begin(), c.children.end());
    list.push_back({MOUSE_RECT_END_PARENT, {}, CURSOR_NONE, 0, 0, 0, nullptr, nullptr});
    list.push_back({MOUSE_RECT_EOL, {}, CURSOR_NONE, 0, 0, 0, nullptr, nullptr});
    const std::vector<MouseArea> areas = mouse_areas(list.data(), kWidth, kHeight);
    ASSERT_EQ(areas.size(), c.never.size()) << c.what;
    for (std::size_t i = 0; i < areas.size(); ++i) {
      EXPECT_EQ(areas[i].index, static_cast<int>(i) + 1) << c.what;
      EXPECT_EQ(areas[i].never_reached, c.never[i]) << c.what << ", child " << i + 1;
    }
  }
}

TEST(MouseAreas, AClickGoesToTheFirstChildThatTakesIt) {
  const MOUSERECT list[] = {parent(),
                            child({0, 0, 40, 30}, 0), // takes no left click: passed over
                            child({0, 0, 20, 30}),
                            child({0, 0, 40, 30}),
                            {MOUSE_RECT_END_PARENT, {}, CURSOR_NONE, 0, 0, 0, nullptr, nullptr},
                            {MOUSE_RECT_EOL, {}, CURSOR_NONE, 0, 0, 0, nullptr, nullptr}};
  EXPECT_EQ(child_rect_at(list, kWidth, kHeight, 5, 5, MOUSE_LEFTSINGLE), 2);
  EXPECT_EQ(child_rect_at(list, kWidth, kHeight, 19.99, 29.99, MOUSE_LEFTSINGLE), 2);
  EXPECT_EQ(child_rect_at(list, kWidth, kHeight, 20, 5, MOUSE_LEFTSINGLE), 3);
  EXPECT_EQ(child_rect_at(list, kWidth, kHeight, 40, 5, MOUSE_LEFTSINGLE), -1);
  EXPECT_EQ(child_rect_at(nullptr, kWidth, kHeight, 5, 5, MOUSE_LEFTSINGLE), -1);
}

} // namespace
} // namespace kestrin
