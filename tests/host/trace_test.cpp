// The trace as a gauge author reads it: the writer's JSON, every read a gauge
// made, every step in order, what the elements drew, names for every token
// the modules read and every key event they send.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "panel/panel.h"
#include "sim/token_names.h"
#include "support/module_harness.h"
#include "trace/json_writer.h"
#include "trace/trace.h"

namespace {

using kestrin::JsonWriter;
using Json = nlohmann::json;

std::string written_string(std::string_view text) {
  kestrin::TextBuffer out;
  JsonWriter w(out);
  w.string(text);
  return std::string(out.view());
}

std::string written_number(double v) {
  kestrin::TextBuffer out;
  JsonWriter w(out);
  w.number(v);
  return std::string(out.view());
}

TEST(JsonWriter, StringsStayValidJsonWhateverTheGaugeWrote) {
  struct Case {
    std::string text, json;
  };
  const Case cases[] = {
      {"HDG 100", R"("HDG 100")"},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
      {"29.92 \xc2\xb0", "\"29.92 \xc2\xb0\""},           // valid UTF-8 passes through
      {"29.92 \xb0", R"("29.92 \u00b0")"},                  // an 8-bit charset byte is that character
      {"\xe2\x82", R"("\u00e2\u0082")"},                    // a cut-off sequence, byte by byte
      {"\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},          // no surrogates
      {"", R"("")"},
      // Long texts are scanned eight bytes at a time: a special byte anywhere in a block is still seen.
      {"0123456789abcdef\"", R"("0123456789abcdef\"")"},
      {"01234567\x7f" "9abcdef", R"("01234567\u007f9abcdef")"},
      {"0123456\xff" "~abcdef", R"("0123456\u00ff~abcdef")"},
      {"012\\4567" "89abcdef", R"("012\\456789abcdef")"},
      {"HDG" + std::string(197, ' ') + "0", "\"HDG" + std::string(197, ' ') + "0\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written_string(c.text), c.json);
    EXPECT_TRUE(Json::accept(written_string(c.text))) << c.json;
  }
}

TEST(JsonWriter, EveryByteAtEveryPlaceOfABlockReadsBack) {
  for (std::size_t at = 0; at < 16; ++at)
    for (int byte = 0; byte < 256; ++byte) {
      std::string text(16, 'a');
      text[at] = static_cast<char>(byte);
      std::string expected = text; // a lone byte above 0x7F reads back as the character of its value
      if (byte >= 0x80) expected.replace(at, 1, {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))});
      const std::string json = written_string(text);
      ASSERT_TRUE(Json::accept(json)) << "byte " << byte << " at " << at << ": " << json;
      EXPECT_EQ(Json::parse(json).get<std::string>(), expected) << "byte " << byte << " at " << at;
    }
}

// A string element's text is Windows-1252, the host's code page, whatever bytes it holds.
TEST(JsonWriter, AGaugesTextIsItsCodePagesCharacters) {
  const auto written = [](std::string_view text) {
    kestrin::TextBuffer out;
    JsonWriter w(out);
    w.ansi_string(text);
    return std::string(out.view());
  };
  struct Case {
    std::string text, json;
  };
  const Case cases[] = {
      {"\xb0" "C \xb5s \xe9\xe8", R"("\u00b0C \u00b5s \u00e9\u00e8")"},
      {"\x80 \x85 \x96\x97 \x99 \x9f", R"("\u20ac \u2026 \u2013\u2014 \u2122 \u0178")"},
      {"\x81\x8d\x8f\x90\x9d", R"("\u0081\u008d\u008f\u0090\u009d")"}, // unassigned: their own number
      {"29.92 \xc2\xb0", R"("29.92 \u00c2\u00b0")"},                    // UTF-8 bytes are two characters here
      {"say \"hi\"\n", R"("say \"hi\"\n")"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.text), c.json);
  for (std::size_t at = 0; at < 16; ++at)
    for (int byte = 1; byte < 256; ++byte) {
      std::string text(16, 'a');
      text[at] = static_cast<char>(byte);
      const std::string json = written(text);
      ASSERT_TRUE(Json::accept(json)) << "byte " << byte << " at " << at << ": " << json;
      EXPECT_EQ(Json::parse(json).get<std::string>(), kestrin::ansi_to_utf8(text)) << "byte " << byte << " at " << at;
    }
}

TEST(JsonWriter, NumbersAreShortestRoundTrip) {
  struct Case {
    double value;
    const char* json;
  };
  const Case cases[] = {
      {2993.0 * 33.8639 / 100.0, "1013.5465270000001"}, // all the digits this value needs
      {2993.0 * 338639.0 / 1e6, "1013.546527"},           // the nearest value to 29.93 inHg in millibars
      {1013.546527, "1013.546527"},
      {0.1, "0.1"},
      {250.0, "250"},
      {-0.0, "-0"},
      {0.0, "0"},
      {12000.0, "12000"},
      {-250.0, "-250"},
      {99999.0, "99999"},
      {-99999.0, "-99999"},
      {100000.0, "1e+05"}, // shorter in exponent form from six digits on
      {-100000.0, "-1e+05"},
      {120000.0, "120000"},
      {99999.5, "99999.5"},
      {-0.5, "-0.5"},
      {0.6200000047683716, "0.6200000047683716"}, // a FLOAT32 readout value as FLOAT64
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), R"("NaN")"},
      {std::numeric_limits<double>::infinity(), R"("Infinity")"},
      {-std::numeric_limits<double>::infinity(), R"("-Infinity")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written_number(c.value), c.json);
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(written_number(c.value).c_str(), nullptr), c.value) << c.json;
    }
  }
}

TEST(JsonWriter, CommasAndNesting) {
  kestrin::TextBuffer buffer;
  {
    JsonWriter w(buffer);
    w.begin_object();
    w.field("a", 1);
    w.key("b");
    w.begin_array();
    w.begin_object();
    w.end_object();
    w.begin_array();
    w.end_array();
    w.null();
    w.boolean(false);
    w.end_array();
    w.key(std::string_view("c\"d"));
    w.string("e");
    w.end_object();
  }
  EXPECT_EQ(buffer.view(), R"({"a":1,"b":[{},[],null,false],"c\"d":"e"})");
}

// A panel of real modules, traced as the trace verb does.
class TracedPanel : public ::testing::Test {
protected:
  kestrin::Sim sim;
  kestrin::Panel panel{sim, kestrin::testing::gauge_dir()};
  std::ostringstream out;
  kestrin::TraceWriter trace{out, kestrin::TraceOptions{true}};

  // Runs one update and returns its line, parsed.
  Json update(const std::vector<kestrin::Step>& before = {}) {
    panel.update();
    return Json::parse(trace.line(panel, panel.take_record(), before));
  }
};

TEST_F(TracedPanel, ThePfdAt123AndAHalfKnotsShowsTheReadAndTheSpeedTapeOffset) {
  panel.add_gauges_in_a_row({"pfd"});
  sim.set_token(61, 123.5);
  const Json line = update({kestrin::SetStep{61, 123.5}});
  Json read;
  int lookups = 0;
  for (const Json& call : line["calls"])
    if (call["call"] == "lookup_var") {
      ++lookups;
      if (call["token"] == 61) read = call;
    }
  EXPECT_EQ(lookups, 20) << "every record of the gauge variable table";
  EXPECT_EQ(read, Json::parse(R"({"gauge":"gauge00","call":"lookup_var","token":61,"name":"airspeed","value":123.5})"));
  EXPECT_EQ(line["steps"][0], Json::parse(R"({"step":"set","token":61,"name":"airspeed","value":123.5})"));
  const Json& tape = line["gauges"][0]["elements"][4];
  EXPECT_EQ(tape["kind"], "moving_image");
  EXPECT_EQ(tape["values"], Json::parse("[0, 123.5]"));
  // 39 x 1012 behind a 44 x 181 window, 345 knots at the top and 0 at the bottom.
  const int offset = static_cast<int>(std::floor((123.5 - 345.0) / (0.0 - 345.0) * (1012 - 181) + 0.5));
  EXPECT_EQ(tape["drawn"]["offset"], Json::array({0, offset}));
}

TEST_F(TracedPanel, EveryElementSaysWhatItDrew) {
  panel.add_gauges_in_a_row({"pfd", "beacon_light_switch"});
  sim.set_token(80, 30.0);  // bank
  sim.set_token(81, 90.0);  // heading
  sim.set_token(44, 0.0);   // glide slope not valid: its pointer hides
  sim.set_token(368, 1.0);  // beacon on
  const Json line = update();
  const Json& pfd = line["gauges"][0]["elements"];
  auto element = [&](int n) { return pfd[static_cast<std::size_t>(n - 1)]; };
  for (const Json& e : pfd) {
    ASSERT_TRUE(e.contains("n") && e.contains("kind") && e.contains("values") && e.contains("hidden") && e.contains("drawn"))
        << e.dump();
    if (e["hidden"] == true) {
      EXPECT_TRUE(e["drawn"].is_null()) << e.dump();
    }
  }
  EXPECT_EQ(element(1)["drawn"], Json::parse(R"({"picture":256,"at":[0,0]})"));
  EXPECT_EQ(element(3)["kind"], "sprite");
  EXPECT_EQ(element(3)["drawn"]["angle"], 90) << "the compass rose turns with the heading, scale 1";
  EXPECT_EQ(element(4)["kind"], "needle");
  EXPECT_TRUE(element(4)["drawn"]["angle"].is_number());
  EXPECT_EQ(element(15)["kind"], "slider");
  EXPECT_TRUE(element(15)["hidden"].get<bool>()) << "the glide-slope pointer without a valid glide slope";
  EXPECT_EQ(element(21)["drawn"]["box"], Json::parse("[8,235,325,22]"));
  const Json& lever = line["gauges"][1]["elements"][1];
  EXPECT_EQ(lever["picture"], 4353);
  EXPECT_EQ(lever["drawn"], Json::parse(R"({"picture":4353,"at":[0,0]})"));
}

TEST_F(TracedPanel, KeysAreAlwaysThereAndStepsComeInOrder) {
  panel.add_gauges_in_a_row({"beacon_light_switch"});
  // The steps before the first update, as run_steps hands them over.
  const std::vector<kestrin::Step> before = {kestrin::SetStep{368, 0.0}, kestrin::ClickStep{"beacon_light_switch", 5, 10},
                                             kestrin::NamedStep{"apu", 2}, kestrin::SetStep{9999, 1.0}};
  panel.click_gauge("beacon_light_switch", 5, 10);
  const Json first = update(before);
  for (const char* key : {"update", "tick", "steps", "clicks", "applied", "calls", "gauges", "named", "problems"})
    EXPECT_TRUE(first.contains(key)) << key;
  EXPECT_EQ(first["problems"], Json::array());
  EXPECT_EQ(first["steps"], Json::parse(R"([{"step":"set","token":368,"name":"beacon_lights","value":0},
      {"step":"click","gauge":"beacon_light_switch","x":5,"y":10},{"step":"named","name":"apu","value":2},
      {"step":"set","token":9999,"name":null,"value":1},{"step":"update","count":1,"index":1}])"));
  EXPECT_EQ(first["clicks"][0]["cursor"], "hand");
  EXPECT_EQ(first["calls"][0]["name"], "toggle_beacon_lights");
  EXPECT_EQ(first["applied"][0], Json::parse(R"({"event":66239,"name":"toggle_beacon_lights","changes":{"beacon_lights":1}})"));
  // A click beside every gauge still has every key.
  panel.click(500, 500);
  const Json second = update();
  EXPECT_EQ(second["clicks"][0], Json::parse(R"({"x":500,"y":500,"gauge":null,"at":null,"rect":-1,"cursor":null,"result":null})"));
  EXPECT_EQ(second["applied"], Json::array());
  EXPECT_EQ(second["calls"], Json::array());
}

TEST_F(TracedPanel, TheBaroStepIsWrittenAsItsDecimal) {
  panel.add_gauges_in_a_row({"combi"});
  sim.set_token(76, 29.92);
  panel.update();
  panel.take_record();
  panel.click_gauge("combi", 20, 170); // the up hot spot
  panel.update();
  const std::string line = trace.line(panel, panel.take_record());
  EXPECT_NE(line.find(R"("changes":{"baro_millibars":1013.546527,"baro_inches":29.93})"), std::string::npos) << line;
}

TEST(TraceNames, TheTablesAreInNumberOrderWithoutRepeats) {
  const auto& tokens = kestrin::token_names();
  for (std::size_t i = 1; i < tokens.size(); ++i) EXPECT_LT(tokens[i - 1].token, tokens[i].token) << tokens[i].name;
  const auto& events = kestrin::key_event_names();
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_LT(events[i - 1].event, events[i].event) << events[i].name;
  std::set<std::string_view> names;
  for (const auto& t : tokens) EXPECT_TRUE(names.insert(t.name).second) << t.name;
  for (const auto& e : events) EXPECT_TRUE(names.insert(e.name).second) << e.name;
}

// Every token any module reads, by its gauge variable table or its elements'
// own records, and every key event any of them sends, has a readable name.
TEST(TraceNames, EveryTokenReadAndKeyEventSentHasAName) {
  kestrin::Sim sim;
  kestrin::Panel panel(sim, kestrin::testing::gauge_dir());
  const char* modules[] = {"pfd", "combi", "standby_attitude", "standby_compass", "stall_warning", "wing_light_switch",
                           "anti_ice_1_switch", "anti_ice_2_switch", "pitot_heat_switch", "strobe_light_switch",
                           "taxi_light_switch", "nav_light_switch", "logo_light_switch", "beacon_light_switch",
                           "seat_belts_switch", "no_smoking_switch", "engine_1_start", "engine_2_start",
                           "anti_ice_light", "delayed_event"};
  panel.add_gauges_in_a_row(std::vector<std::string>(std::begin(modules), std::end(modules)));
  std::set<UINT32> tokens, events;
  auto take = [&] {
    for (const kestrin::ServiceCall& c : panel.take_record().calls) {
      if (auto* l = std::get_if<kestrin::LookupCall>(&c.what)) tokens.insert(l->token);
      if (auto* k = std::get_if<kestrin::KeyEventCall>(&c.what)) events.insert(k->event);
    }
  };
  // Arm the delayed event for one update after the first draw, let the engines start, click every child rectangle.
  panel.update();
  take();
  for (auto [token, value] : {std::pair{60u, 1.0}, {61u, 100.0}, {320u, 1.0}, {321u, 1.0}}) sim.set_token(token, value);
  panel.update();
  take();
  for (UINT32 token : {60u, 320u, 321u}) sim.set_token(token, 0.0);
  sim.own_named("apu", 2);
  for (const auto& g : panel.gauges()) {
    for (const MOUSERECT* r = g->gauge().mouse_rect; r && r->rect_type != MOUSE_RECT_EOL; ++r)
      if (r->rect_type == MOUSE_RECT_CHILD)
        panel.click_gauge(g->id, r->relative_box.x + r->relative_box.size_x / 2.0, r->relative_box.y + r->relative_box.size_y / 2.0);
    for (ELEMENT_HEADER* e : g->elements)
      for (UINT32 token : kestrin::testing::element_tokens(e)) tokens.insert(token);
  }
  for (int i = 0; i < 400; ++i) {
    sim.own_named("apu", 2);
    panel.update();
    take();
  }
  for (UINT32 token : tokens)
    if (token != 0) {
      EXPECT_NE(kestrin::find_token_name(token), nullptr) << "token " << token;
    }
  for (UINT32 event : events) EXPECT_FALSE(kestrin::key_event_name(event).empty()) << "key event " << event;
  for (UINT32 expected : {60u, 320u, 321u}) EXPECT_TRUE(tokens.count(expected)) << "the delayed event gauge reads " << expected;
  for (UINT32 expected : {65595u, 66300u, 65927u, 65883u, 66239u})
    EXPECT_TRUE(events.count(expected)) << "sent in this run: " << expected;
}

} // namespace
