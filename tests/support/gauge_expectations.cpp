#include "gauge_expectations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kestrin::testing {

bool same_value(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

void expect_gauge_header(const GAUGEHDR& gauge, const char* name, std::source_location where) {
  ::testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "gauge header");
  EXPECT_EQ(gauge.gauge_header_version, 800u);
  EXPECT_STREQ(gauge.gauge_name, name);
  EXPECT_EQ(gauge.default_size_mm, 100u);
  EXPECT_EQ(gauge.query_routine, nullptr);
  EXPECT_EQ(gauge.install_routine, nullptr);
  EXPECT_EQ(gauge.initialize_routine, nullptr);
  EXPECT_EQ(gauge.update_routine, nullptr);
  EXPECT_EQ(gauge.generate_routine, nullptr);
  EXPECT_EQ(gauge.draw_routine, nullptr);
  EXPECT_EQ(gauge.kill_routine, nullptr);
  EXPECT_NE(gauge.gauge_callback, nullptr);
}

void expect_nothing_clickable(const MOUSERECT* rects, std::source_location where) {
  ::testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "mouse list");
  ASSERT_NE(rects, nullptr);
  const UINT32 types[] = {MOUSE_RECT_PARENT, MOUSE_RECT_END_PARENT, MOUSE_RECT_EOL};
  for (int i = 0; i < 3; ++i) {
    const MOUSERECT& r = rects[i];
    SCOPED_TRACE("rectangle " + std::to_string(i));
    EXPECT_EQ(r.rect_type, types[i]);
    EXPECT_EQ(r.relative_box.x, 0);
    EXPECT_EQ(r.relative_box.y, 0);
    EXPECT_EQ(r.relative_box.size_x, 0);
    EXPECT_EQ(r.relative_box.size_y, 0);
    EXPECT_EQ(r.cursor, CURSOR_NONE);
    EXPECT_EQ(r.help_id, 0u);
    EXPECT_EQ(r.mouse_flags, 0u);
    EXPECT_EQ(r.event_id, 0u);
    EXPECT_EQ(r.mouse_function, nullptr);
    EXPECT_EQ(r.api_data, nullptr);
  }
}

} // namespace kestrin::testing
