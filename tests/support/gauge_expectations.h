// Checks many gauge tests share: equal FLOAT64 values, a gauge header with
// no stage routines, a mouse list with nothing to click, an element chain
// read back against its table, and the fields every readout shares.
//
//   EXPECT_TRUE(same_value(light.callback(kFace), value)) << value;
//   expect_gauge_header(light.gauge(), "KESTRIN");
//   expect_nothing_clickable(light.gauge().mouse_rect);
//   expect_chain(light.chain(), light.gauge(), {{ELEMENT_TYPE_STATIC_IMAGE, 256, {0, 0}, {0, 0}},
//                                               {ELEMENT_TYPE_ICON, 0x1100, {6, 5}, {0, 0}}});
//
// The expect_ helpers report each differing field with gtest's EXPECT_*, and
// a trace line names the test line that called them.
#pragma once

#include <source_location>
#include <vector>

#include "gauge_records.h"

namespace kestrin::testing {

// The same value: both NaN, or equal with the same sign, so 0.0 and -0.0 differ.
bool same_value(double a, double b);

// Header version 800, the given name, default size 100 mm, a gauge callback
// and none of the seven stage routines.
void expect_gauge_header(const GAUGEHDR& gauge, const char* name,
                         std::source_location where = std::source_location::current());

// A mouse list of a parent, its end and the end of the list, every field 0
// but the type and the cursor, which is CURSOR_NONE.
void expect_nothing_clickable(const MOUSERECT* rects, std::source_location where = std::source_location::current());

// One element of a chain as the gauge's table gives it.
struct ChainRow {
  UINT32 kind;        // ELEMENT_TYPE_*
  SINT32 resource_id; // the bitmap, -1 for none
  PIXPOINT position, ofs;
};

// The chain, in drawing order, element by element as the rows, and what every
// element shares: image flags 0x83, no special instrumentation, a zero
// reserved word, the gauge's own header, a failure list of one all-zero
// record that is its own and no other element's, and a single chain: the
// next element as its one child, none below the last.
void expect_chain(const std::vector<ELEMENT_HEADER*>& chain, const GAUGEHDR& gauge, const std::vector<ChainRow>& rows,
                  std::source_location where = std::source_location::current());

// A readout's fields as a table gives them, and what every readout shares:
// only the first variable names a token, the box ends at box_end, and the
// font is "Arial" padded with zero bytes, weight 500, charset 1, the word
// after the charset 0, text flags 0x4240, with an update callback.
struct ReadoutRow {
  UINT32 token;
  SINT32 size_x, size_y;
  UINT32 text_color, highlight_color;
};
void expect_readout(const ELEMENT_STRING& s, const ReadoutRow& row, SINT32 box_end,
                    std::source_location where = std::source_location::current());

} // namespace kestrin::testing
