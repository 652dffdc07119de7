// The example's own record declarations (examples/climb_gauge/gauge_records.h,
// written as a third-party author writes them) are the layout the workbench
// reads in the 64-bit build too: each field the host reads at the offset of
// the workbench's record, each record of its size. (The 32-bit offsets the
// example asserts itself, at compile time, in the Windows build.)
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "gauge_records.h" // the workbench's (frame/)

namespace author {
#include "../../examples/climb_gauge/gauge_records.h"
}

namespace {

#define SAME_AT(record, field) EXPECT_EQ(offsetof(author::record, field), offsetof(::record, field)) << #record "." #field;
#define SAME_SIZE(record) EXPECT_EQ(sizeof(author::record), sizeof(::record)) << #record;

TEST(ClimbGaugeRecords, AreTheLayoutTheWorkbenchReads) {
  SAME_SIZE(MODULE_VAR) SAME_AT(MODULE_VAR, var_ptr) SAME_AT(MODULE_VAR, var_type) SAME_AT(MODULE_VAR, var_value);
  SAME_SIZE(ELEMENT_HEADER) SAME_AT(ELEMENT_HEADER, resource_id) SAME_AT(ELEMENT_HEADER, position);
  SAME_AT(ELEMENT_HEADER, ofs) SAME_AT(ELEMENT_HEADER, gauge_header) SAME_AT(ELEMENT_HEADER, next_element);
  SAME_AT(ELEMENT_HEADER, failure_systems) SAME_AT(ELEMENT_HEADER, image_flags);
  SAME_SIZE(ELEMENT_STATIC_IMAGE) SAME_SIZE(NONLINEARITY) SAME_AT(NONLINEARITY, value);
  SAME_SIZE(ELEMENT_NEEDLE) SAME_AT(ELEMENT_NEEDLE, source_var) SAME_AT(ELEMENT_NEEDLE, nonlinearity);
  SAME_AT(ELEMENT_NEEDLE, nonlinearity_count) SAME_AT(ELEMENT_NEEDLE, update_callback);
  SAME_SIZE(ELEMENT_STRING) SAME_AT(ELEMENT_STRING, source_var) SAME_AT(ELEMENT_STRING, string);
  SAME_AT(ELEMENT_STRING, size_x) SAME_AT(ELEMENT_STRING, size_y) SAME_AT(ELEMENT_STRING, text_color);
  SAME_AT(ELEMENT_STRING, font_name) SAME_AT(ELEMENT_STRING, font_weight) SAME_AT(ELEMENT_STRING, text_flags);
  SAME_AT(ELEMENT_STRING, update_callback);
  SAME_SIZE(ELEMENT_ICON) SAME_AT(ELEMENT_ICON, switch_type) SAME_AT(ELEMENT_ICON, icon_count);
  SAME_AT(ELEMENT_ICON, update_callback);
  SAME_SIZE(MOUSERECT) SAME_AT(MOUSERECT, relative_box) SAME_AT(MOUSERECT, cursor) SAME_AT(MOUSERECT, mouse_flags);
  SAME_AT(MOUSERECT, mouse_function) SAME_AT(MOUSERECT, api_data);
  SAME_SIZE(GAUGEHDR) SAME_AT(GAUGEHDR, gauge_name) SAME_AT(GAUGEHDR, elements_list);
  SAME_AT(GAUGEHDR, default_size_mm) SAME_AT(GAUGEHDR, mouse_rect) SAME_AT(GAUGEHDR, gauge_callback);
  SAME_SIZE(MODULE_LINKAGE) SAME_AT(MODULE_LINKAGE, ModuleInit) SAME_AT(MODULE_LINKAGE, ModuleVersion);
  SAME_AT(MODULE_LINKAGE, gauges);
  SAME_SIZE(IMPORT_TABLE) SAME_AT(IMPORT_TABLE, panels.fnptr) SAME_AT(IMPORT_TABLE, terminator);
  // The stage routines the example declares as one array of seven.
  EXPECT_EQ(offsetof(author::GAUGEHDR, routines), offsetof(::GAUGEHDR, query_routine));
  EXPECT_EQ(offsetof(author::GAUGEHDR, routines) + 6 * sizeof(void*), offsetof(::GAUGEHDR, kill_routine));
}

} // namespace
