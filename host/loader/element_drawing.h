// What an element needs to be drawn, read from its kind's row of the element
// table: the bitmaps it names (its picture, its mask after it, the icon
// picture its value selects) carried by the module and readable, a kind the
// workbench knows, and for a string a face for its font name. The panel
// says these problems once for each gauge, and the trace, render, inspect,
// the live page and lint all take them from here, in the same words.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "element_kinds.h"
#include "module_bitmaps.h"

namespace kestrin {

// A bitmap an element names, as its kind's row says.
struct NamedBitmap {
  const char* which; // "bitmap", "mask picture", "icon picture"
  int id;
};

// Every bitmap the element names: its picture, its mask, each of an icon's pictures (up to kMaxIconPictures).
std::vector<NamedBitmap> bitmaps_named(const ELEMENT_HEADER& e);
constexpr UINT32 kMaxIconPictures = 64;

struct ElementNeeds {
  bool drawable = true; // as its records stand; an icon's picture is its value's to choose
  std::vector<std::string>
      problems;     // what keeps it from drawing: "mask picture 701 is not among the module's bitmaps; nothing is drawn"
  std::string face; // a string drawn in another face than its font names; empty when it has its own
};

ElementNeeds element_needs(const ELEMENT_HEADER& e, const ModuleBitmaps& bitmaps);

// The picture an icon draws for a value, or why it draws none.
struct IconDraws {
  std::optional<int> picture; // carried and readable
  std::string problem;        // empty when it draws, or when its picture is carried but unreadable (said of the module)
};
IconDraws icon_draws(const ELEMENT_ICON& icon, double value, const ModuleBitmaps& bitmaps);

} // namespace kestrin
