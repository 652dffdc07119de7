// The combination standby instrument: its records against the instrument's
// tables, the three readouts and the altitude pointer's fold into one
// thousand, and the two barometric hot spots, from the mouse function through
// the panel's dispatch to the readouts of the next update.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "panel/panel.h"
#include "trace/trace.h"
#include "support/gauge_expectations.h"
#include "support/module_harness.h"
#include "support/golden.h"

namespace {

using kestrin::testing::ChainRow;
using kestrin::testing::ModuleHarness;
using kestrin::testing::expect_chain;
using kestrin::testing::expect_gauge_header;
using kestrin::testing::expect_readout;
using kestrin::testing::same_value;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr UINT32 kAirspeed = 61, kAltitude = 74, kMillibars = 75, kInches = 76;
constexpr UINT32 kBaroUp = 65883, kBaroDown = 65884;
// Chain numbers count from 1, the way element_as and callback take them. Their order must follow
// the element chain, since each name is used as a position.
enum Chain { kBackground = 1, kTape, kPointer, kAltitudeReadout, kMillibarReadout, kInchReadout };

TEST(CombiRecords, HeaderAndGaugeVariableTable) {
  ModuleHarness combi("combi");
  const GAUGEHDR& g = combi.gauge();
  expect_gauge_header(g, "kestrin");
  // An assertion and not an expectation: with a null callback every service call below would go
  // through a null pointer.
  ASSERT_NE(g.gauge_callback, nullptr) << "the calls below go through it";

  // The table is one record, the altitude: one lookup per pre-update, and no other call.
  combi.services.tokens[kAltitude] = 1234.0;
  // Service 6 is the pre-update, the step that refreshes the gauge variable table.
  combi.service(6);
  ASSERT_EQ(combi.services.calls.size(), 1u);
  EXPECT_EQ(combi.services.calls[0].name, "lookup_var");
  EXPECT_EQ(combi.services.calls[0].token, kAltitude);
  EXPECT_EQ(combi.services.calls[0].var->var_value, 1234.0);
  combi.services.clear();
  // The list leaves out 6 and was emptied just before, so a call found after the loop comes from
  // one of these ids.
  for (SINT32 id : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 255, -1, -6}) combi.service(id);
  EXPECT_TRUE(combi.services.calls.empty()) << "only pre-update calls the host";
}

TEST(CombiRecords, ChainAsTheElementTable) {
  ModuleHarness combi("combi");
  // One row per element in chain order: background, tape, pointer and then the three readouts,
  // matching the numbers of the Chain enum.
  const std::vector<ChainRow> rows = {
      {ELEMENT_TYPE_STATIC_IMAGE, 256, {0, 0}, {0, 0}},   {ELEMENT_TYPE_MOVING_IMAGE, 0x1200, {36, 126}, {0, 0}},
      {ELEMENT_TYPE_NEEDLE, 0x1400, {97, 60}, {5, 6}},    {ELEMENT_TYPE_STRING, -1, {72, 32}, {0, 0}},
      {ELEMENT_TYPE_STRING, -1, {6, 101}, {0, 0}},        {ELEMENT_TYPE_STRING, -1, {143, 101}, {0, 0}},
  };
  expect_chain(combi.chain(), combi.gauge(), rows);

  const auto* tape = combi.element_as<ELEMENT_MOVING_IMAGE>(kTape);
  EXPECT_EQ(tape->source_var_x.id, kAirspeed);
  EXPECT_EQ(tape->start_x, 0.0);
  EXPECT_EQ(tape->end_x, 470.0);
  // Id 0 means the axis has no variable. With start and end both 0 the tape moves along x alone.
  EXPECT_EQ(tape->source_var_y.id, 0u);
  EXPECT_EQ(tape->start_y, 0.0);
  EXPECT_EQ(tape->end_y, 0.0);

  const auto* pointer = combi.element_as<ELEMENT_NEEDLE>(kPointer);
  EXPECT_EQ(pointer->source_var.id, kAltitude);
  // The loop below reads five rows, so a shorter table must stop the test here.
  ASSERT_EQ(pointer->nonlinearity_count, 5u);
  // The values rise from 0 to 999 and the points lead around the dial, the last landing close to
  // the first. The pointer's callback can return a value just past the last row, such as 999.6.
  const NONLINEARITY rows_of_pointer[] = {
      {{97, 8}, 0.0, 0}, {{129, 106}, 400.0, 0}, {{66, 106}, 600.0, 0}, {{46, 42}, 800.0, 0}, {{96, 5}, 999.0, 0}};
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(pointer->nonlinearity[r].pt.x, rows_of_pointer[r].pt.x) << "row " << r + 1;
    EXPECT_EQ(pointer->nonlinearity[r].pt.y, rows_of_pointer[r].pt.y) << "row " << r + 1;
    EXPECT_EQ(pointer->nonlinearity[r].value, rows_of_pointer[r].value) << "row " << r + 1;
    EXPECT_EQ(pointer->nonlinearity[r].host_degrees, 0.0) << "row " << r + 1;
  }

  struct Readout {
    int number;
    UINT32 token;
    SINT32 size_x, size_y;
    UINT32 highlight;
  };
  // The inch readout has a highlight colour of its own, 0x80FFFF, while the other two share
  // 0x00FFFF.
  const Readout readouts[] = {
      {kAltitudeReadout, kAltitude, 120, 26, 0x00FFFF},
      {kMillibarReadout, kMillibars, 186, 22, 0x00FFFF},
      {kInchReadout, kInches, 49, 22, 0x80FFFF},
  };
  for (const Readout& r : readouts) {
    const auto* s = combi.element_as<ELEMENT_STRING>(r.number);
    SCOPED_TRACE("readout " + std::to_string(r.number));
    expect_readout(*s, {r.token, r.size_x, r.size_y, 0xFFFFFF, r.highlight}, 192);
  }
}

TEST(CombiRecords, MouseRectanglesAsTheTable) {
  ModuleHarness combi("combi");
  const MOUSERECT* r = combi.gauge().mouse_rect;
  struct Row {
    UINT32 type;
    PIXBOX box;
    SINT32 cursor;
    UINT32 flags;
    bool function;
  };
  // The two hot spots lie between the parent and its end marker, and the list closes with the EOL
  // entry. Their indexes, 1 and 2, are the numbers the click tests use.
  const Row rows[] = {
      {MOUSE_RECT_PARENT, {0, 0, 0, 0}, CURSOR_NONE, 0, false},
      {MOUSE_RECT_CHILD, {0, 165, 14, 23}, CURSOR_DOWNARROW, MOUSE_LEFTSINGLE, true},
      {MOUSE_RECT_CHILD, {16, 164, 17, 23}, CURSOR_UPARROW, MOUSE_LEFTSINGLE, true},
      {MOUSE_RECT_END_PARENT, {0, 0, 0, 0}, CURSOR_NONE, 0, false},
      {MOUSE_RECT_EOL, {0, 0, 0, 0}, CURSOR_NONE, 0, false},
  };
  // Five entries take in the EOL marker, so the loop stops on the last one and does not read
  // beyond it.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("rectangle " + std::to_string(i + 1));
    EXPECT_EQ(r[i].rect_type, rows[i].type);
    EXPECT_EQ(r[i].relative_box.x, rows[i].box.x);
    EXPECT_EQ(r[i].relative_box.y, rows[i].box.y);
    EXPECT_EQ(r[i].relative_box.size_x, rows[i].box.size_x);
    EXPECT_EQ(r[i].relative_box.size_y, rows[i].box.size_y);
    EXPECT_EQ(r[i].cursor, rows[i].cursor);
    EXPECT_EQ(r[i].help_id, 0u);
    EXPECT_EQ(r[i].mouse_flags, rows[i].flags);
    EXPECT_EQ(r[i].event_id, 0u);
    // The functions live inside the module and have no name here, so this checks their presence;
    // the click tests check what they do.
    EXPECT_EQ(r[i].mouse_function != nullptr, rows[i].function);
    EXPECT_EQ(r[i].api_data, nullptr);
  }
}

class CombiUpdate : public ::testing::Test {
protected:
  ModuleHarness combi{"combi"};
  std::string text(int number) { return combi.element_as<ELEMENT_STRING>(number)->string; }
  // Sets one token and runs an update, which refreshes the variables and prints the texts. Tokens
  // set by earlier calls keep their values.
  void show(UINT32 token, double value) {
    combi.services.tokens[token] = value;
    combi.update();
  }
};

TEST_F(CombiUpdate, ReadoutsPrintTheirFloat32Value) {
  struct Case {
    int readout;
    UINT32 token;
    double value;
    const char* text;
    double returned;
  };
  // 999.6 becomes the float 999.5999755859375 and prints as 01000, although the pointer still
  // shows 999.6 for the same altitude. For 999.5 the tie lies between 999 and 1000 and goes to the
  // even 1000.
  const Case cases[] = {
      {kAltitudeReadout, kAltitude, 12345.0, "12345", 12345.0},
      {kAltitudeReadout, kAltitude, 500.0, "00500", 500.0},
      {kAltitudeReadout, kAltitude, 999.6, "01000", 999.5999755859375},
      {kAltitudeReadout, kAltitude, 100000.0, "100000", 100000.0}, // the width 5 is a minimum
      {kAltitudeReadout, kAltitude, -250.0, "-0250", -250.0},       // the sign counts as one of the five
      {kAltitudeReadout, kAltitude, 12345.4999, "12346", 12345.5},  // FLOAT32 first: 12345.5, which rounds up
      {kAltitudeReadout, kAltitude, 0.0, "00000", 0.0},
      {kAltitudeReadout, kAltitude, 2.5, "00002", 2.5},             // halves to even
      {kAltitudeReadout, kAltitude, kInf, "  inf", kInf},
      {kMillibarReadout, kMillibars, 1013.25, "1013", 1013.25},
      {kMillibarReadout, kMillibars, 999.5, "1000", 999.5},         // to even: 1000
      {kMillibarReadout, kMillibars, 950.0, "0950", 950.0},
      {kInchReadout, kInches, 29.92, "29.92", 29.9200000762939453125},
      {kInchReadout, kInches, 30.0, "30.00", 30.0},
      {kInchReadout, kInches, 28.005, "28.00", 28.0049991607666015625}, // below the half once in FLOAT32
      {kInchReadout, kInches, 0.0, "0.00", 0.0},
  };
  for (const Case& c : cases) {
    show(c.token, c.value);
    EXPECT_EQ(text(c.readout), c.text) << "token " << c.token << " = " << c.value;
    EXPECT_TRUE(same_value(combi.callback(c.readout), c.returned)) << "token " << c.token << " = " << c.value;
  }
}

TEST_F(CombiUpdate, ANaNAltitudePrintsNaNAndFoldsToNaN) {
  show(kAltitude, kNaN);
  // The format pads to five places, but the zero flag does not apply to NaN, so two spaces fill
  // it.
  EXPECT_EQ(text(kAltitudeReadout), "  nan");
  EXPECT_TRUE(std::isnan(combi.callback(kAltitudeReadout)));
  EXPECT_TRUE(std::isnan(combi.callback(kPointer)));
}

TEST_F(CombiUpdate, PointerShowsTheAltitudeWithinItsThousand) {
  struct Case {
    double altitude;
    double pointer;
  };
  // The fold keeps the remainder and the sign of the altitude: 12345 leaves 345 and -1250.5 leaves
  // -250.5. It works on the full double: as a float, 1e9 + 123 would become 1000000128 and leave
  // 128. An infinity has no remainder and gives NaN.
  const Case cases[] = {
      {12345.0, 345.0},  {500.0, 500.0},       {999.6, 999.6},       {999.0, 999.0},   {1000.0, 0.0},
      {100000.0, 0.0},   {1999.0, 999.0},      {-250.0, -250.0},     {-1250.5, -250.5}, {-1000.0, -0.0},
      {0.0, 0.0},        {1e9 + 123.0, 123.0}, {kInf, kNaN},          {-kInf, kNaN},
  };
  for (const Case& c : cases) {
    show(kAltitude, c.altitude);
    // same_value stands in for EXPECT_EQ because two rows expect NaN, which never equals itself.
    EXPECT_TRUE(same_value(combi.callback(kPointer), c.pointer)) << c.altitude << " shows " << combi.callback(kPointer);
  }
}

TEST_F(CombiUpdate, TapePassesTheAirspeedThrough) {
  // 500 and -10 lie outside the tape's range of 0 to 470 and still come back unchanged, so the
  // callback does no clamping.
  for (double speed : {0.0, 250.0, 470.0, 500.0, -10.0, kNaN}) {
    show(kAirspeed, speed);
    EXPECT_TRUE(same_value(combi.callback(kTape, 0), speed)) << speed;
    EXPECT_EQ(combi.callback(kTape, 1), 0.0) << "the y axis has no variable";
  }
}

TEST(CombiHotSpots, EachSendsItsBarometricEventWithNoSound) {
  struct Case {
    int rect;
    UINT32 event;
  };
  // The left rectangle, number 1, lowers the setting and number 2 raises it. Each case gets a new
  // module, so nothing carries over from the other click.
  for (const Case& c : {Case{1, kBaroDown}, Case{2, kBaroUp}}) {
    ModuleHarness combi("combi");
    combi.services.tokens = {{kAltitude, 1500.0}, {kMillibars, 1013.25}, {kInches, 29.92}};
    combi.update();
    // Drops the lookups made by the update, leaving the click as the sole source of the calls
    // counted below.
    combi.services.clear();
    EXPECT_EQ(combi.click_rect(c.rect), 0);
    ASSERT_EQ(combi.services.calls.size(), 1u) << "one key event, no sound";
    EXPECT_EQ(combi.services.calls[0].name, "trigger_key_event");
    EXPECT_EQ(combi.services.calls[0].event, c.event);
    EXPECT_EQ(combi.services.calls[0].value, 0u);
    // The gauge keeps no state of its own: the readouts still show the host's setting.
    EXPECT_STREQ(combi.element_as<ELEMENT_STRING>(kMillibarReadout)->string, "1013");
    // No update has run since the click, so both texts are still those printed from 1013.25 and
    // 29.92.
    EXPECT_STREQ(combi.element_as<ELEMENT_STRING>(kInchReadout)->string, "29.92");
  }
}

// The gauge on the workbench's panel, at (0, 0) and its own size.
class CombiOnPanel : public ::testing::Test {
protected:
  // Must stay above panel: members are constructed in the order of declaration, and the panel is
  // handed this object when it is built.
  kestrin::Sim sim;
  kestrin::Panel panel{sim, kestrin::testing::gauge_dir()};
  void SetUp() override {
    panel.add_gauge(kestrin::GaugePlacement{"combi", "combi", "kestrin", 0, 0, 0, 0});
    sim.set_token(kMillibars, 1013.25);
    sim.set_token(kInches, 29.92);
    panel.update();
    // Takes away what the setup recorded, so a test's first record begins with its own actions.
    panel.take_record();
  }
  // The states are indexed from 0 while chain numbers start at 1, hence the subtraction.
  std::string text(int number) { return panel.gauges()[0]->states[static_cast<std::size_t>(number - 1)].text; }
};

TEST_F(CombiOnPanel, ClicksReachTheHotSpotsAndNothingElse) {
  struct Case {
    double x, y;
    int rect;      // -1: no rectangle
    UINT32 event;  // 0: nothing sent
    SINT32 cursor;
  };
  // A box includes its left and top edge and excludes the right and bottom one. The down box
  // covers x from 0 to below 14 and y from 165 to below 188, so (13.9, 187.9) hits and (5, 188)
  // misses. The up box ends at 16 + 17 = 33 and 164 + 23 = 187.
  const Case cases[] = {
      {0, 165, 1, kBaroDown, CURSOR_DOWNARROW},    {13.9, 187.9, 1, kBaroDown, CURSOR_DOWNARROW},
      {16, 164, 2, kBaroUp, CURSOR_UPARROW},       {32.9, 186.9, 2, kBaroUp, CURSOR_UPARROW},
      {14, 175, -1, 0, CURSOR_NONE},               {15.9, 175, -1, 0, CURSOR_NONE}, // the two-pixel gap
      {5, 164.9, -1, 0, CURSOR_NONE},              {5, 188, -1, 0, CURSOR_NONE},    // above and below the down box
      {20, 163.9, -1, 0, CURSOR_NONE},             {20, 187, -1, 0, CURSOR_NONE},   // above and below the up box
      {33, 175, -1, 0, CURSOR_NONE},               {95, 95, -1, 0, CURSOR_NONE},    // right of the up box, the face
      {95, 168, -1, 0, CURSOR_NONE},                                                 // the IAS pointer
  };
  for (const Case& c : cases) {
    const kestrin::ClickOutcome click = panel.click_gauge("combi", c.x, c.y);
    // Taking the record after each click empties it, so every row sees the calls of its own click
    // and none from the row before.
    const kestrin::UpdateRecord record = panel.take_record();
    SCOPED_TRACE("click at " + std::to_string(c.x) + ", " + std::to_string(c.y));
    EXPECT_EQ(click.rect, c.rect);
    EXPECT_EQ(click.cursor, c.cursor);
    // Asking for the cursor without a click must agree with what the click reported.
    EXPECT_EQ(panel.cursor_at(c.x, c.y), c.cursor);
    if (c.event == 0) {
      EXPECT_TRUE(record.calls.empty());
    } else {
      ASSERT_EQ(record.calls.size(), 1u) << "the key event and no sound";
      // Compares the whole printed call, so the gauge name, the event number, its name and the
      // value are all covered by one check.
      EXPECT_EQ(kestrin::call_text(record.calls[0]),
                R"({"gauge":"combi","call":"trigger_key_event","event":)" + std::to_string(c.event) + R"(,"name":")" +
                    (c.event == kBaroUp ? "baro_setting_up" : "baro_setting_down") + R"(","value":0})");
      EXPECT_EQ(click.result, 0);
    }
  }
}

TEST_F(CombiOnPanel, ReadoutsShowTheNewSettingAtTheNextUpdate) {
  EXPECT_EQ(text(kMillibarReadout), "1013");
  EXPECT_EQ(text(kInchReadout), "29.92");

  // The point (20, 170) lies in the up box, x 16 to 33 and y 164 to 187.
  panel.click_gauge("combi", 20, 170); // up
  EXPECT_EQ(sim.token(kInches), 29.92) << "the host applies the event at its next update";
  EXPECT_EQ(text(kInchReadout), "29.92");
  // The one waiting event is applied before the gauge refreshes: 29.92 + 0.01 = 29.93, and the new
  // pressure of 1013.55 rounds up to 1014.
  panel.update();
  EXPECT_EQ(text(kInchReadout), "29.93");
  EXPECT_EQ(text(kMillibarReadout), "1014"); // 29.93 inHg is 1013.55 mb

  // All three clicks wait for the same update and each still counts: 29.93 - 0.03 = 29.90.
  for (int i = 0; i < 3; ++i) panel.click_gauge("combi", 5, 170); // down three times
  panel.update();
  EXPECT_EQ(text(kInchReadout), "29.90");
  EXPECT_EQ(text(kMillibarReadout), "1013"); // 1012.53 mb
  const kestrin::UpdateRecord record = panel.take_record();
  // One click up and three down. The record was last taken in SetUp, so it spans both updates of
  // this test.
  EXPECT_EQ(record.applied.size(), 4u);
}

} // namespace
