// The primary flight display's records, read back from the loaded module:
// the gauge header, the gauge variable table in its refresh order, the
// 27-element chain field by field against its tables, and the empty mouse
// list. A mistyped position, token, scale or nonlinearity row shows up here.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/gauge_expectations.h"
#include "support/module_harness.h"

namespace {

using kestrin::testing::ChainRow;
using kestrin::testing::ModuleHarness;
using kestrin::testing::expect_chain;
using kestrin::testing::expect_gauge_header;
using kestrin::testing::expect_readout;
using kestrin::testing::expect_nothing_clickable;

// The order is part of the check, since the refresh test compares call by call. Token 0 in
// sixteenth place is a record like the others and is still expected to cause a lookup.
constexpr UINT32 kGaugeVarTokens[] = {61, 74, 854, 81, 108, 115, 117, 44, 107, 106,
                                      105, 104, 112, 103, 123, 0, 65, 556, 829, 2};

// clang-format off
const std::vector<ChainRow> kChain = {
  /*  1 */ {ELEMENT_TYPE_STATIC_IMAGE,   256, {0, 0},     {0, 0}},
  /*  2 */ {ELEMENT_TYPE_SPRITE,       12288, {0, 0},     {153, 137}},
  /*  3 */ {ELEMENT_TYPE_SPRITE,        4608, {0, 0},     {153, 345}},
  /*  4 */ {ELEMENT_TYPE_NEEDLE,        5120, {153, 137}, {1, 10}},
  /*  5 */ {ELEMENT_TYPE_MOVING_IMAGE, 12800, {7, 47},    {0, 0}},
  /*  6 */ {ELEMENT_TYPE_MOVING_IMAGE,  5632, {267, 47},  {0, 0}},
  /*  7 */ {ELEMENT_TYPE_SPRITE,        5888, {0, 0},     {153, 345}},
  /*  8 */ {ELEMENT_TYPE_SPRITE,        6144, {0, 0},     {153, 345}},
  /*  9 */ {ELEMENT_TYPE_MOVING_IMAGE,  8192, {244, 116}, {0, 0}},
  /* 10 */ {ELEMENT_TYPE_MOVING_IMAGE,  8704, {256, 116}, {0, 0}},
  /* 11 */ {ELEMENT_TYPE_STRING,          -1, {254, 1},   {0, 0}},
  /* 12 */ {ELEMENT_TYPE_STRING,          -1, {8, 24},    {0, 0}},
  /* 13 */ {ELEMENT_TYPE_STRING,          -1, {8, 24},    {0, 0}},
  /* 14 */ {ELEMENT_TYPE_STRING,          -1, {252, 230}, {0, 0}},
  /* 15 */ {ELEMENT_TYPE_SLIDER,        9216, {247, 124}, {0, 0}},
  /* 16 */ {ELEMENT_TYPE_SPRITE,       10240, {0, 0},     {153, 345}},
  /* 17 */ {ELEMENT_TYPE_STRING,          -1, {62, 4},    {0, 0}},
  /* 18 */ {ELEMENT_TYPE_STRING,          -1, {62, 24},   {0, 0}},
  /* 19 */ {ELEMENT_TYPE_STRING,          -1, {200, 4},   {0, 0}},
  /* 20 */ {ELEMENT_TYPE_STRING,          -1, {200, 24},  {0, 0}},
  /* 21 */ {ELEMENT_TYPE_STRING,          -1, {8, 235},   {0, 0}},
  /* 22 */ {ELEMENT_TYPE_STRING,          -1, {8, 254},   {0, 0}},
  /* 23 */ {ELEMENT_TYPE_STRING,          -1, {252, 250}, {0, 0}},
  /* 24 */ {ELEMENT_TYPE_STRING,          -1, {254, 24},  {0, 0}},
  /* 25 */ {ELEMENT_TYPE_NEEDLE,        9728, {311, 331}, {1, 6}},
  /* 26 */ {ELEMENT_TYPE_STRING,          -1, {295, 322}, {0, 0}},
  /* 27 */ {ELEMENT_TYPE_SPRITE,       13312, {0, 0},     {153, 345}}, // the bearing pointer, last
};

// Each axis pairs a source token with its scale. The texture scale has one column because it is
// expected to be equal in x and y.
struct SpriteRow {
  int n;
  UINT32 x_token; double scale_x;
  UINT32 y_token; double scale_y;
  UINT32 angle_token; double scale_angle;
  float texture_scale;
};

// Element 2 moves 2.675 texels a degree at 0.65 texels a pixel, so 10 degrees of token 78 shift it
// 26.75 texels, about 41 pixels. A token of 0 does not imply a zero scale: elements 7, 8 and 16
// name no angle token yet carry -1.0.
const SpriteRow kSprites[] = {
  { 2,  0, 0.0,                 78, 2.675, 80, -1.0, 0.65f},
  { 3,  0, 0.0,                  0, 0.0,   81,  1.0, 1.0f},
  { 7,  0, 0.0,                  0, 0.0,    0, -1.0, 1.0f},
  { 8, 40, -0.338582677165354,   0, 0.0,    0, -1.0, 1.0f},
  {16,  0, 0.0,                  0, 0.0,    0, -1.0, 1.0f},
  {27,  0, 0.0,                  0, 0.0,   59, -1.0, 1.0f},
};

// Has no x columns, because the test expects the x source and range to be zero for each of these
// elements.
struct MovingImageRow {
  int n;
  UINT32 y_token;
  double start_y, end_y;
};

// Elements 6, 9 and 10 read the same token 74 but over different ranges, 999 to 0 for the tape and
// 9.9 to 0 for the two drums. In each row the start is the larger value.
const MovingImageRow kMovingImages[] = {
  { 5, 61, 345.0, 0.0},
  { 6, 74, 999.0, 0.0},
  { 9, 74,   9.9, 0.0},
  {10, 74,   9.9, 0.0},
};

struct StringRow {
  int n;
  UINT32 token;
  SINT32 size_x, size_y;
  UINT32 text_color, highlight_color;
};

// Token 0 marks text that does not name its value in the element itself: the annunciations 17 to
// 20 and the vertical speed readout 26. Elements 12 and 13 share one place and box, and their
// separate mode flags decide which of them shows.
const StringRow kStrings[] = {
  {11, 109,  79, 26, 0xFFFFFF, 0x80FFFF},
  {12, 116, 325, 24, 0xFFFFFF, 0x80FFFF},
  {13, 118, 325, 24, 0xFFFFFF, 0x4080FF},
  {14,  76,  81, 24, 0xFFFFFF, 0x00FFFF},
  {17,   0, 271, 22, 0xFFFFFF, 0x80FFFF},
  {18,   0, 271, 22, 0xFFFFFF, 0x80FFFF},
  {19,   0, 133, 22, 0xFFFFFF, 0x80FFFF},
  {20,   0, 133, 22, 0xFFFFFF, 0x80FFFF},
  {21, 854, 325, 22, 0xFFFFFF, 0x00FFFF},
  {22,  35, 325, 22, 0xFFFFFF, 0x00FFFF},
  {23, 107,  81, 22, 0xFFFFFF, 0x00FFFF},
  {24, 120,  79, 24, 0xFFFFFF, 0x80FFFF},
  {26,   0,  38, 22, 0x00FF00, 0x00FFFF},
};

// The expected part of one nonlinearity record: a point and the value at which the needle aims
// there.
struct Row {
  SINT32 x, y;
  double value;
};
// Points are in gauge pixels around the pivot (153, 137), so value 0 at (154, 62) aims almost
// straight up. Values fall as x grows: +60 lies to the left and -60 to the right.
const Row kRollRows[] = {{87, 100, 60.0}, {154, 62, 0.0}, {222, 99, -60.0}};
// The pivot is (311, 331), so 0 at (269, 331) points straight left, and climbs lie above that row.
// The spacing is uneven: the first 1000 moves the point 34 rows up, the next 1000 only 5.
const Row kVerticalSpeedRows[] = {{315, 378, -4000.0}, {299, 370, -2000.0}, {289, 367, -1000.0}, {269, 331, 0.0},
                                  {284, 297, 1000.0},  {297, 292, 2000.0},  {315, 293, 4000.0}};
// clang-format on

class PfdRecords : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so tokens, flags and recorded calls never carry
  // over from one test to another.
  ModuleHarness m{"pfd"};
};

TEST_F(PfdRecords, GaugeHeaderHasNoRoutinesAndNothingClickable) {
  const GAUGEHDR& g = m.gauge();
  expect_gauge_header(g, "kestrin");
  // Element numbers start at 1, so the head of the gauge's list is element 1. Inserting an element
  // shifts the numbers used in the tables above.
  EXPECT_EQ(g.elements_list[0], m.element(1));
  expect_nothing_clickable(g.mouse_rect);
}

TEST_F(PfdRecords, ChainIsTwentySevenElementsInDrawingOrder) {
  expect_chain(m.chain(), m.gauge(), kChain);
}

TEST_F(PfdRecords, SpritesCarryTheirAxesScalesAndTextureScales) {
  for (const SpriteRow& row : kSprites) {
    SCOPED_TRACE(row.n);
    const auto* s = m.element_as<ELEMENT_SPRITE>(row.n);
    EXPECT_EQ(s->source_var_x.id, row.x_token);
    // Compared without tolerance: the literal in the table must give the very same double as the
    // one in the module.
    EXPECT_EQ(s->scale_x, row.scale_x);
    EXPECT_EQ(s->source_var_y.id, row.y_token);
    EXPECT_EQ(s->scale_y, row.scale_y);
    EXPECT_EQ(s->source_var_angle.id, row.angle_token);
    EXPECT_EQ(s->scale_angle, row.scale_angle);
    EXPECT_EQ(s->texture_scale_x, row.texture_scale);
    EXPECT_EQ(s->texture_scale_y, row.texture_scale);
    // The callbacks must be present on all three axes, even where the token and the scale are both
    // zero.
    EXPECT_NE(s->update_x_callback, nullptr);
    EXPECT_NE(s->update_y_callback, nullptr);
    EXPECT_NE(s->update_angle_callback, nullptr);
  }
}

TEST_F(PfdRecords, TapesAndDrumsMoveOnYOnly) {
  for (const MovingImageRow& row : kMovingImages) {
    SCOPED_TRACE(row.n);
    const auto* mi = m.element_as<ELEMENT_MOVING_IMAGE>(row.n);
    EXPECT_EQ(mi->source_var_x.id, 0u);
    EXPECT_EQ(mi->start_x, 0.0);
    EXPECT_EQ(mi->end_x, 0.0);
    EXPECT_EQ(mi->source_var_y.id, row.y_token);
    EXPECT_EQ(mi->start_y, row.start_y);
    EXPECT_EQ(mi->end_y, row.end_y);
    EXPECT_NE(mi->update_x_callback, nullptr);
    EXPECT_NE(mi->update_y_callback, nullptr);
  }
}

TEST_F(PfdRecords, NeedlesCarryTheirNonlinearityRows) {
  struct Needle {
    int n;
    UINT32 token;
    const Row* rows;
    UINT32 count;
  };
  // The counts repeat the lengths of the two row arrays, so a row added there needs its count
  // changed here.
  const Needle needles[] = {{4, 80, kRollRows, 3}, {25, 65, kVerticalSpeedRows, 7}};
  for (const Needle& needle : needles) {
    SCOPED_TRACE(needle.n);
    const auto* e = m.element_as<ELEMENT_NEEDLE>(needle.n);
    EXPECT_EQ(e->source_var.id, needle.token);
    EXPECT_NE(e->update_callback, nullptr);
    // Fatal, as is the null check after it, because the loop reads that many records through the
    // pointer.
    ASSERT_EQ(e->nonlinearity_count, needle.count);
    ASSERT_NE(e->nonlinearity, nullptr);
    for (UINT32 r = 0; r < needle.count; ++r) {
      SCOPED_TRACE(r + 1);
      EXPECT_EQ(e->nonlinearity[r].pt.x, needle.rows[r].x);
      EXPECT_EQ(e->nonlinearity[r].pt.y, needle.rows[r].y);
      EXPECT_EQ(e->nonlinearity[r].value, needle.rows[r].value);
      EXPECT_EQ(e->nonlinearity[r].host_degrees, 0.0);
    }
  }
}

TEST_F(PfdRecords, GlideSlopePointerSlidesOnY) {
  const auto* s = m.element_as<ELEMENT_SLIDER>(15);
  EXPECT_EQ(s->source_var_x.id, 0u);
  EXPECT_EQ(s->scale_x, 0.0);
  // The position comes from token 41; token 44, which shows the diamond, is fetched separately
  // through the gauge variable table.
  EXPECT_EQ(s->source_var_y.id, 41u);
  EXPECT_EQ(s->scale_y, 0.677165354330709);
  EXPECT_NE(s->update_x_callback, nullptr);
  EXPECT_NE(s->update_y_callback, nullptr);
}

TEST_F(PfdRecords, StringsCarryTheirBoxesColoursAndFont) {
  for (const StringRow& row : kStrings) {
    SCOPED_TRACE(row.n);
    const auto* s = m.element_as<ELEMENT_STRING>(row.n);
    // 333 stands outside the table because it is the same for every string.
    expect_readout(*s, {row.token, row.size_x, row.size_y, row.text_color, row.highlight_color}, 333);
  }
}

TEST_F(PfdRecords, PreUpdateRefreshesTheTwentyGaugeVariablesInOrder) {
  // The second round shows that the values are fetched again on each service call, not just once.
  for (int update = 0; update < 2; ++update) {
    m.services.clear();
    m.service(PANEL_SERVICE_PRE_UPDATE);
    const auto& calls = m.services.calls;
    // Fatal, so that the loop below cannot index past the end of kGaugeVarTokens.
    ASSERT_EQ(calls.size(), std::size(kGaugeVarTokens)) << "one lookup_var per record and nothing else";
    // A set of addresses drops repeats, so two lookups through the same record would leave fewer
    // than twenty entries.
    std::set<const MODULE_VAR*> records;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      SCOPED_TRACE(i + 1);
      EXPECT_EQ(calls[i].name, "lookup_var");
      EXPECT_EQ(calls[i].token, kGaugeVarTokens[i]);
      records.insert(calls[i].var);
    }
    EXPECT_EQ(records.size(), std::size(kGaugeVarTokens)) << "twenty distinct records";
  }
}

TEST_F(PfdRecords, OtherServicesDoNothing) {
  m.services.tokens[81] = 90.0;
  m.services.tokens[107] = 120.0;
  m.service(PANEL_SERVICE_PRE_UPDATE);
  const double bug_angle = m.callback(16, 2);
  // Makes an unwanted refresh visible: if a service fetched token 81 again, the bug's angle would
  // be worked out from 200 instead of 90.
  m.services.tokens[81] = 200.0; // not fetched by any of the services below
  m.services.clear();
  // Includes values outside the small run of ids, such as 255 and -1. PANEL_SERVICE_PRE_UPDATE
  // cannot be in this list, because it makes twenty lookups.
  for (SINT32 id : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 10, 11, 12, 13, 255, -1}) {
    SCOPED_TRACE(id);
    m.service(id);
    EXPECT_TRUE(m.services.calls.empty());
  }
  EXPECT_EQ(m.callback(16, 2), bug_angle) << "the gauge variables kept their values";
  // The same flags on every element also mean that no service ran a gate, which would have set the
  // hidden bit 0x40000000.
  for (const ELEMENT_HEADER* e : m.chain()) EXPECT_EQ(e->image_flags, 0x83u);
}

} // namespace
