// Traces compared line by line, the first differing line named by its
// update, gauge and field; and the parts of a trace a test may keep instead
// of the whole.
#include <gtest/gtest.h>

#include <string>

#include "trace/trace_comparison.h"
#include "trace/trace_parts.h"

namespace kestrin {
namespace {

// Two updates and the kill, as the trace writes them (shortened).
const std::string kTrace =
    R"({"update":1,"tick":1,"steps":[{"step":"update","count":1,"index":1}],"clicks":[],"applied":[],"calls":[],)"
    R"("gauges":[{"gauge":"Window00/gauge00","module":"pfd","lookups":0,"elements":[{"n":1,"kind":"string","values":[250],"hidden":false,"text":"250"}]},)"
    R"({"gauge":"Window00/gauge01","module":"beacon_light_switch","lookups":0,"elements":[{"n":2,"kind":"icon","values":[0],"hidden":false,"picture":4352}]}],)"
    R"("named":{"apu":0},"problems":[]})"
    "\n"
    R"({"update":2,"tick":2,"steps":[{"step":"update","count":1,"index":1}],"clicks":[],)"
    R"("applied":[{"event":66239,"name":"toggle_beacon_lights","changes":{"beacon_lights":1}}],)"
    R"("calls":[{"gauge":"Window00/gauge01","call":"trigger_key_event","event":66239,"name":"toggle_beacon_lights","value":0},)"
    R"({"gauge":"Window00/gauge01","call":"PlaySoundA","file":"sound\\SWITCH.WAV","module":1,"flags":1}],)"
    R"("gauges":[{"gauge":"Window00/gauge00","module":"pfd","lookups":0,"elements":[{"n":1,"kind":"string","values":[250],"hidden":false,"text":"250"}]},)"
    R"({"gauge":"Window00/gauge01","module":"beacon_light_switch","lookups":0,"elements":[{"n":2,"kind":"icon","values":[1],"hidden":false,"picture":4353}]}],)"
    R"("named":{"apu":0},"problems":[]})"
    "\n"
    R"({"kill":true,"calls":[],"named":{"apu":0},"problems":[]})"
    "\n";

// Replaces one occurrence of from, counted from 0, in a copy of the text. The text must hold at
// least nth + 1 of them; when it holds none, replace gets npos and throws std::out_of_range, so an
// edit that does not fit the trace cannot pass unnoticed.
std::string changed(std::string text, const std::string& from, const std::string& to, std::size_t nth = 0) {
  std::size_t at = text.find(from);
  for (std::size_t i = 0; i < nth; ++i) at = text.find(from, at + 1);
  return text.replace(at, from.size(), to);
}

TEST(TraceComparison, TheFirstDifferingLineIsNamedByItsUpdateGaugeAndField) {
  struct Case {
    const char* what;
    std::string actual;
    const char* says;
  };
  // The last argument of changed picks the place. Each update has one text "250", so index 1 is
  // update 2's, and index 2 of the named block is the kill's. The event number stands in applied
  // before calls, so index 1 alters calls[0] and leaves applied[0] alone. The sound is cut with
  // its leading comma, which keeps the line valid JSON with one call fewer. A missing line and an
  // unparsable one are reported without a field.
  const Case cases[] = {
      {"a gauge's element value", changed(kTrace, R"("values":[1])", R"("values":[0])"),
       "line 2 (update 2), gauge Window00/gauge01, elements[n=2].values[0]: expected 1, actual 0"},
      {"a text", changed(kTrace, R"("text":"250")", R"("text":"251")", 1),
       R"(line 2 (update 2), gauge Window00/gauge00, elements[n=1].text: expected "250", actual "251")"},
      {"another key event", changed(kTrace, R"("event":66239,"name")", R"("event":66240,"name")", 1),
       "line 2 (update 2), gauge Window00/gauge01, calls[0].event: expected 66239, actual 66240"},
      {"a key event's effect", changed(kTrace, R"("beacon_lights":1)", R"("beacon_lights":0)"),
       "line 2 (update 2), applied[0].changes.beacon_lights: expected 1, actual 0"},
      {"a sound no longer played",
       changed(kTrace,
               R"(,{"gauge":"Window00/gauge01","call":"PlaySoundA","file":"sound\\SWITCH.WAV","module":1,"flags":1})", ""),
       R"(line 2 (update 2), calls[1]: expected {"gauge":"Window00/gauge01","call":"PlaySoundA",)"},
      {"a named variable more",
       changed(kTrace, R"("named":{"apu":0},"problems":[]})", R"("named":{"apu":0,"seatbelts":1},"problems":[]})", 2),
       "line 3 (the kill), named.seatbelts: expected (missing), actual 1"},
      {"a line short", kTrace.substr(0, kTrace.rfind("{\"kill\"")), "line 3 (the kill): expected {\"kill\":true,"},
      {"a line that is not JSON", changed(kTrace, R"({"kill":true)", R"({"kill":tru)"), "line 3 (the kill): expected "},
  };
  EXPECT_FALSE(compare_traces(kTrace, kTrace));
  EXPECT_FALSE(compare_traces(kTrace, kTrace.substr(0, kTrace.size() - 1))) << "only the last newline";
  for (const Case& c : cases) {
    const auto d = compare_traces(kTrace, c.actual);
    // Stops the test here on failure, since the next line dereferences the result.
    ASSERT_TRUE(d) << c.what;
    // Searching backwards from position 0 can match only at the start, so says is a prefix, and
    // some cases stop partway through the quoted JSON.
    EXPECT_EQ(describe(*d).rfind(c.says, 0), 0u) << c.what << ": " << describe(*d);
  }
}

TEST(TraceParts, AChosenPartKeepsTheUpdatesThatHoldItAndStatesOnlyWhenTheyChange) {
  struct Case {
    std::vector<TracePart> parts;
    const char* kept;
  };
  // Update 1 has no key event or sound, so those parts give a line for update 2 alone, and key
  // events bring the applied changes with them. The named variables and the text are the same
  // throughout, so the line of update 1 stands for the rest. Texts are keyed by gauge, then by
  // element number, and the icon, which has none, is absent. The trace has no clicks, so that part
  // comes out empty.
  const Case cases[] = {
      {{TracePart::key_events},
       R"({"update":2,"key_events":[{"gauge":"Window00/gauge01","call":"trigger_key_event","event":66239,"name":"toggle_beacon_lights","value":0}],)"
       R"("applied":[{"event":66239,"name":"toggle_beacon_lights","changes":{"beacon_lights":1}}]})"
       "\n"},
      {{TracePart::sounds},
       R"({"update":2,"sounds":[{"gauge":"Window00/gauge01","call":"PlaySoundA","file":"sound\\SWITCH.WAV","module":1,"flags":1}]})"
       "\n"},
      {{TracePart::named},
       R"({"update":1,"named":{"apu":0}})"
       "\n"},
      {{TracePart::texts},
       R"({"update":1,"texts":{"Window00/gauge00":{"1":"250"}}})"
       "\n"},
      {{TracePart::clicks}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(select_trace_parts(kTrace, c.parts), c.kept) << trace_part_name(c.parts[0]);
  // Index 2 is the third problems list, the kill's. Clicks select nothing in this trace, so the
  // one line that comes out is there for its problem alone.
  const std::string problem = changed(kTrace, R"("problems":[]})", R"("problems":["gauge01: picture 9 is missing"]})", 2);
  EXPECT_EQ(select_trace_parts(problem, {TracePart::clicks}), R"({"kill":true,"problems":["gauge01: picture 9 is missing"]})"
                                                              "\n")
      << "problems are always kept";
  // A line cut off partway is an error, not a line to pass over.
  EXPECT_THROW(select_trace_parts("{\"update\":1,\n", {TracePart::named}), std::runtime_error);
}

} // namespace
} // namespace kestrin
