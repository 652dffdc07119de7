// kestrin-panel lint as a gauge author runs it: each small broken fixture
// (tests/fixtures/lint, and the broken modules the loader refuses) gives its
// one finding, in one line with its severity and record; the clean fixture
// and our twenty modules give no error, the twenty only the warnings the
// README explains; --json says the same; the status is 1 on any error.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/workbench_command.h"

namespace {

using kestrin::testing::run_workbench;

// Runs lint on fixtures and on the real gauge modules, and compares what it prints with the
// expected findings. In the two text tests the output is split into lines, the last is checked as
// the summary and popped, and the rest are taken as findings, so the order of those steps matters.
// The first test wants exact lines for each module, the second sorts the lines of one large run
// into three accepted kinds, and the third reads the JSON form.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  // The loop stops once the position reaches the end, so a final newline adds no empty line:
  // "a\nb\n" gives a and b. A blank line in the middle is kept as an empty string, and empty text
  // gives no lines at all.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    // Without this break, adding 1 to npos would wrap to 0 and the loop would start again from the
    // beginning without end.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The leading space lets this follow a module name directly in the argument string.
const std::string fixtures = std::string(" --gauges ") + KESTRIN_FIXTURE_DIR;

TEST(Lint, EachBrokenFixtureGivesItsFinding) {
  struct Case {
    const char* module;
    // M stands in the text where the module's name belongs, and the loop below puts the name in.
    // Every finding needs it: without " M: " the replace would get npos as its position and throw.
    std::vector<std::string> findings; // after the module's name
  };
  // Each case has at most one finding, and the summary check below counts on that. The overrun
  // figures follow from the boxes: a string box at 20 that is 26 wide ends at 46, 6 past a
  // 40-pixel gauge, and a rectangle at 20 that is 25 wide ends at 45, 5 past. The flags 0xA0000000
  // are the known 0x20000000 plus the unknown 0x80000000.
  const Case cases[] = {
      {"lint_clean", {}},
      {"lint_missing_picture",
       {"error M: element 5 (needle): bitmap 399 is not among the module's bitmaps; nothing is drawn"}},
      {"lint_missing_mask",
       {"error M: element 3 (moving_image): mask picture 331 is not among the module's bitmaps; nothing is drawn"}},
      {"lint_unreadable_bitmap",
       {"error M: element 5 (needle): bitmap 340 cannot be read: pixel index 5 beyond the palette; nothing is drawn"}},
      {"lint_icon_partly_missing",
       {"warning M: element 2 (icon): icon picture 302 is not among the module's bitmaps; nothing is drawn"}},
      {"lint_icon_count_zero",
       {"error M: element 2 (icon): its icon_count is 0: no value selects a picture, it never draws"}},
      {"lint_unknown_kind", {"error M: element 2 (unknown): unknown element kind 9; nothing is drawn"}},
      {"lint_picture_outside",
       {"warning M: element 2 (icon): its first picture (10 x 10 at 100,100) lies outside the gauge's 40 x 30 pixels: "
        "nothing of it shows"}},
      {"lint_string_past",
       {"warning M: element 4 (string): box 20,2 26x22 runs 6 pixels past the gauge's 40-pixel width; text there is cut "
        "at the gauge's edge"}},
      {"lint_string_outside",
       {"error M: element 4 (string): box 50,2 26x22 lies outside the gauge's 40 x 30 pixels: its text never shows"}},
      {"lint_string_no_area", {"error M: element 4 (string): box 14,2 0x22 has no area: its text is never drawn"}},
      {"lint_font_unknown", {"warning M: element 4 (string): font \"Tahoma\" is not one the workbench has; drawn as Arial"}},
      {"lint_needle_no_rows",
       {"warning M: element 5 (needle): its nonlinearity table is empty: the needle always points right"}},
      {"lint_unknown_token",
       {"warning M: element 2 (icon): reads token 9999, which the workbench does not know: it reads 0 here"}},
      {"lint_unknown_table_token",
       {"warning M: gauge variables: reads token 9998 through lookup_var, which the workbench does not know: it reads "
        "0 here"}},
      {"lint_unknown_event",
       {"warning M: key events: sends key event 99999, which the workbench does not know: it changes nothing here"}},
      {"lint_binds_unregistered",
       {"warning M: binds \"lint_nobody\", which no gauge has registered yet: its var_ptr stays null; gauges install in "
        "panel order, so the gauge that registers it must come first"}},
      {"lint_text_overflow", {"error M: element 4 (string): the text ran past its buffer of 256 bytes"}},
      {"lint_empty_name", {"warning M: the gauge name is empty: no panel.cfg line can name the gauge"}},
      {"lint_rect_covered", {"error M: mouse rectangle 2: box 2,2 10x10 is never reached: rectangle 1 covers it"}},
      {"lint_rect_no_click",
       {"error M: mouse rectangle 2: box 20,0 20x30 is never reached: its mouse_flags 0x00000000 take no left single "
        "click, the click the workbench sends"}},
      {"lint_rect_off_gauge",
       {"error M: mouse rectangle 2: box 40,0 10x30 is never reached: its box covers no pixel of the gauge"}},
      {"lint_rect_past",
       {"warning M: mouse rectangle 2: box 20,0 25x30 runs 5 pixels past the gauge's 40-pixel width; no click lands "
        "there"}},
      {"lint_rect_unknown_flags",
       {"warning M: mouse rectangle 2: its mouse_flags 0xA0000000 hold bits (0x80000000) the workbench does not know: "
        "it sends left single clicks (0x20000000) alone"}},
      {"lint_rect_unknown_cursor",
       {"warning M: mouse rectangle 2: cursor 7 is not one the workbench knows (-1 none, 1 up arrow, 2 down arrow, 5 "
        "hand)"}},
      {"lint_rect_no_function", {"warning M: mouse rectangle 2: it has no mouse function: a click in it does nothing"}},
      {"lint_unknown_rect_type",
       {"warning M: mouse rectangle 3: rect_type 7 is not one the host knows (1 parent, 2 child, 3 end of parent, 0 end "
        "of list): it is passed over"}},
      // What the loader refuses, and crashes, each said once.
      {"broken_no_linkage", {"error M: no Linkage export"}},
      {"broken_no_import_table", {"error M: no ImportTable export"}},
      {"broken_module_version_0x700", {"error M: module version 0x700 is not 0x800"}},
      {"broken_gauge_version_700", {"error M: gauge header version 700 is not 800"}},
      {"broken_looped_chain", {"error M: the element chain loops or runs past 4096 elements"}},
      {"broken_crash_in_constructor", {"error M: loading crashed (a bad memory access or a stack overflow)"}},
      {"broken_crash_in_init", {"error M: ModuleInit crashed (a bad memory access or a stack overflow)"}},
      {"broken_crash_in_update",
       {"error M: element 2 (icon): update_callback crashed (a bad memory access or a stack overflow): the simulator "
        "would go down with it"}},
      {"broken_stack_overflow_on_click",
       {"error M: mouse_function crashed (a bad memory access or a stack overflow): the simulator would go down with "
        "it"}},
  };
  for (const Case& c : cases) {
    // Standard error is folded in, so anything printed there also has to match the expected lines.
    const auto r = run_workbench("lint " + std::string(c.module) + fixtures, " 2>&1");
    std::vector<std::string> expected;
    bool error = false;
    // The line is taken by value because the next step rewrites it, and the table is const.
    for (std::string line : c.findings) {
      // The four characters " M: " give way to the name: "error M: no Linkage export" becomes
      // "error broken_no_linkage: no Linkage export".
      line.replace(line.find(" M: "), 4, " " + std::string(c.module) + ": ");
      // A search backwards from position 0 can match at the start alone, so this tests the prefix,
      // and the word error later in a warning does not count.
      error = error || line.rfind("error ", 0) == 0;
      expected.push_back(line);
    }
    std::vector<std::string> got = lines_of(r.output);
    // The calls to back and pop_back below are undefined on an empty vector, so the test stops
    // here if nothing was printed.
    ASSERT_FALSE(got.empty()) << c.module;
    // Three endings are possible: "1 error, 0 warnings", "0 errors, 1 warning", and for the clean
    // fixture "0 errors, 0 warnings". The noun is singular for exactly one.
    EXPECT_EQ(got.back(), "lint: 1 module, " + std::string(error ? "1 error, " : "0 errors, ") +
                              (error || expected.empty() ? "0 warnings" : "1 warning"))
        << c.module;
    got.pop_back();
    // The whole vectors are compared, so an extra finding fails the case just as a missing one
    // does.
    EXPECT_EQ(got, expected) << c.module;
    // A warning alone leaves the status at 0.
    EXPECT_EQ(r.status, error ? 1 : 0) << c.module << "\n" << r.output;
  }
}

TEST(Lint, OurModulesHaveNoErrorAndOnlyTheWarningsTheReadmeExplains) {
  std::string names;
  // The number of names has to agree with the 20 modules in the summary below; adding a module
  // changes both, and perhaps the count of warnings.
  for (const char* m : {"pfd",
                        "combi",
                        "standby_attitude",
                        "standby_compass",
                        "stall_warning",
                        "wing_light_switch",
                        "strobe_light_switch",
                        "taxi_light_switch",
                        "nav_light_switch",
                        "logo_light_switch",
                        "beacon_light_switch",
                        "anti_ice_1_switch",
                        "anti_ice_2_switch",
                        "pitot_heat_switch",
                        "anti_ice_light",
                        "seat_belts_switch",
                        "no_smoking_switch",
                        "engine_1_start",
                        "engine_2_start",
                        "delayed_event"})
    names += std::string(" ") + m;
  const auto r = run_workbench("lint --gauges " + std::string(KESTRIN_TEST_GAUGE_DIR) + names, " 2>&1");
  // A non-zero status means an error was found, and the printed output then says which, so the
  // test stops before judging the lines.
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> got = lines_of(r.output);
  ASSERT_FALSE(got.empty());
  // This fixes how many warnings there are; the loop below checks their kind but does not count
  // each kind.
  EXPECT_EQ(got.back(), "lint: 20 modules, 0 errors, 19 warnings");
  got.pop_back();
  // The string boxes end 2 pixels past the right edge, two switches' click boxes 1 pixel, as the gauges' data
  // gives them; the stall light's second picture is not carried.
  for (const std::string& line : got) {
    // Matched by two fragments and not by the whole line, so the module, the element number and
    // the size of the box are free, but the overrun must be exactly 2 pixels.
    const bool string_box = line.find("(string): box") != std::string::npos &&
                            line.find(" runs 2 pixels past the gauge's ") != std::string::npos;
    // The prefix fixes the module and the box: 18 pixels wide from 0 and 1 past the edge, which
    // means a gauge 17 pixels wide.
    const bool switch_box =
        (line.rfind("warning nav_light_switch: mouse rectangle 1: box 0,1 18x40 runs 1 pixel", 0) == 0 ||
         line.rfind("warning strobe_light_switch: mouse rectangle 1: box 0,1 18x40 runs 1 pixel", 0) == 0);
    // This one is compared whole. An icon's picture is its first id plus its value, so 4353 is the
    // second picture after 4352.
    const bool stall = line == "warning stall_warning: element 2 (icon): icon picture 4353 is not among the module's "
                               "bitmaps; nothing is drawn";
    // A line must be a warning and also one of the three kinds, so a new sort of warning fails
    // here even if the total stays at 19.
    EXPECT_TRUE(line.rfind("warning ", 0) == 0 && (string_box || switch_box || stall)) << line;
  }
}

TEST(Lint, JsonSaysTheSameFindingsAndEveryModuleIsChecked) {
  // Standard error is thrown away here instead of being folded in, since one stray line would make
  // the output invalid JSON. The missing module comes along with two that exist, to show that it
  // gets an entry of its own.
  const auto r = run_workbench("lint lint_clean lint_rect_covered no_such_module.so --json" + fixtures, " 2>/dev/null");
  EXPECT_EQ(r.status, 1);
  const auto j = nlohmann::json::parse(r.output);
  // The indexing below is into a const value, where a position past the end is undefined and not
  // created, so the size is settled first.
  ASSERT_EQ(j["modules"].size(), 3u);
  EXPECT_EQ(j["modules"][0]["findings"].size(), 0u);
  EXPECT_EQ(j["modules"][1]["errors"], 1);
  EXPECT_EQ(j["modules"][1]["findings"][0]["severity"], "error");
  // The record stands in a field of its own here, while the text form joins it to the message as
  // "mouse rectangle 2: box 2,2 10x10 ...".
  EXPECT_EQ(j["modules"][1]["findings"][0]["record"], "mouse rectangle 2");
  EXPECT_EQ(j["modules"][1]["findings"][0]["message"], "box 2,2 10x10 is never reached: rectangle 1 covers it");
  EXPECT_EQ(j["modules"][2]["findings"][0]["message"], "no such module file");
  // A finding about the whole module has no record, and says so with null, not an empty string.
  EXPECT_TRUE(j["modules"][2]["findings"][0]["record"].is_null());
}

} // namespace
