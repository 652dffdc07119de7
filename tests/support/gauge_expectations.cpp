/*
 * Compares records read from gauge modules with the values tests expect, field by field. The
 * checks go on after a difference, so one run shows all the fields that are wrong; they stop early
 * only where reading on would need a pointer or a row that is not there. Each expect_ function
 * first opens a trace with its caller's position, and the loops add the index of the rectangle or
 * element, so a failure in shared code can be followed back to its test.
 */
#include "gauge_expectations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "loader/gauge_module.h"

namespace kestrin::testing {

// Plain equality fails for NaN against NaN and holds for 0.0 against -0.0, so both are handled
// apart. Any two NaNs count as the same, whatever their bits.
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
  // Leaves this function only; the calling test carries on. The list must hold at least three
  // records, since the loop reads that many without looking for the end mark first.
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

void expect_chain(const std::vector<ELEMENT_HEADER*>& chain, const GAUGEHDR& gauge, const std::vector<ChainRow>& rows,
                  std::source_location where) {
  ::testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "element chain");
  // Both lists are indexed together below, so a difference in length ends the check before a row
  // is read past the end.
  ASSERT_EQ(chain.size(), rows.size()) << "elements in the chain";
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const ELEMENT_HEADER& e = *chain[i];
    const ChainRow& row = rows[i];
    SCOPED_TRACE("element " + std::to_string(i + 1) + " (" + element_kind_name(row.kind) + ")");
    EXPECT_EQ(e.element_type, row.kind);
    EXPECT_EQ(e.resource_id, row.resource_id);
    EXPECT_EQ(e.position.x, row.position.x);
    EXPECT_EQ(e.position.y, row.position.y);
    EXPECT_EQ(e.ofs.x, row.ofs.x);
    EXPECT_EQ(e.ofs.y, row.ofs.y);
    EXPECT_EQ(e.image_flags, 0x83u) << "every element starts visible";
    EXPECT_EQ(e.aircraft_special_instrumentation, 0u);
    EXPECT_EQ(e.reserved, 0u);
    EXPECT_EQ(e.gauge_header, &gauge);
    EXPECT_NE(e.failure_systems, nullptr);
    // The check above reports a null list but does not stop, so the reads need this guard.
    if (e.failure_systems != nullptr) {
      EXPECT_EQ(e.failure_systems[0].failure_key, 0u);
      EXPECT_EQ(e.failure_systems[0].action, 0u);
      EXPECT_EQ(e.failure_systems[0].reserved, 0u);
      // Looking only at earlier elements compares each pair once: the third element is held
      // against the first and second.
      for (std::size_t j = 0; j < i; ++j)
        EXPECT_NE(e.failure_systems, chain[j]->failure_systems) << "a list of its own, not element " << j + 1 << "'s";
    }
    if (i + 1 < chain.size()) {
      EXPECT_NE(e.next_element, nullptr) << "element " << i + 2 << " below it";
      // The children are an array of pointers closed by a null one, so a single child means the
      // next element in slot 0 and null in slot 1.
      if (e.next_element != nullptr) {
        EXPECT_EQ(e.next_element[0], chain[i + 1]) << "element " << i + 2 << " below it";
        EXPECT_EQ(e.next_element[1], nullptr) << "exactly one child";
      }
    } else {
      EXPECT_EQ(e.next_element, nullptr) << "none below the last";
    }
  }
}

void expect_readout(const ELEMENT_STRING& s, const ReadoutRow& row, SINT32 box_end, std::source_location where) {
  ::testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "readout");
  EXPECT_EQ(s.source_var[0].id, row.token);
  EXPECT_EQ(s.source_var[1].id, 0u);
  EXPECT_EQ(s.source_var[2].id, 0u);
  EXPECT_EQ(s.size_x, row.size_x);
  EXPECT_EQ(s.size_y, row.size_y);
  // Position and width are tied together here: with a box_end of 102, a box starting at x 40 must
  // be 62 wide.
  EXPECT_EQ(s.header.position.x + s.size_x, box_end) << "the box ends two pixels past the gauge's right edge";
  EXPECT_EQ(s.text_color, row.text_color);
  EXPECT_EQ(s.highlight_color, row.highlight_color);
  // The initialiser fills the rest of the array with zeros and the comparison covers all 32 bytes,
  // so stray bytes after the name's terminator fail too.
  const char font[32] = "Arial";
  EXPECT_EQ(std::memcmp(s.font_name, font, sizeof font), 0) << "\"Arial\", padded with zero bytes";
  EXPECT_EQ(s.font_weight, 500);
  EXPECT_EQ(s.font_charset, 1u);
  EXPECT_EQ(s.font_reserved, 0u);
  EXPECT_EQ(s.text_flags, 0x4240u);
  EXPECT_NE(s.update_callback, nullptr);
}

} // namespace kestrin::testing
