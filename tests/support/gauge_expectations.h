// Checks many gauge tests share: equal FLOAT64 values, a gauge header with
// no stage routines, and a mouse list with nothing to click.
//
//   EXPECT_TRUE(same_value(light.callback(kFace), value)) << value;
//   expect_gauge_header(light.gauge(), "KESTRIN");
//   expect_nothing_clickable(light.gauge().mouse_rect);
//
// The expect_ helpers report each differing field with gtest's EXPECT_*, and
// a trace line names the test line that called them.
#pragma once

#include <source_location>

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

} // namespace kestrin::testing
