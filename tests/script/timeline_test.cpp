// Timelines: a recorded flight as JSON or CSV, its values between moments,
// Timelines: a recorded flight as JSON or CSV, its values between moments,
// the bounds of what one keeps, and the steps that fly it at the panel rate
// in trace, render and test: host variables when the timeline's value
// changes, named variables and clicks at their moment, at the update a
// recorded moment was recorded at.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "script/timeline.h"
#include "sim/token_names.h"

namespace kestrin {
namespace {

UINT32 token(const char* name) { return *parse_token(name); }

// A CSV header of `columns` variables (token numbers from 2000) and `rows` rows of zeros.
std::string wide_csv(int columns, int rows) {
  std::string text = "t";
  for (int c = 0; c < columns; ++c) text += "," + std::to_string(2000 + c);
  for (int r = 0; r < rows; ++r) {
    text += "\n" + std::to_string(r);
    for (int c = 0; c < columns; ++c) text += ",0";
  }
  return text;
}

// One JSON moment a second, each naming a variable of its own.
std::string json_of_many_variables(int count) {
  std::string text = R"({"timeline": [)";
  for (int i = 0; i < count; ++i)
    text += (i ? "," : "") + std::string(R"({"t": )") + std::to_string(i) + R"(, "set": {")" + std::to_string(2000 + i) +
            R"(": 1}})";
  return text + "]}";
}

// The steps as a line of words: "set:80=0 named:apu=2 click:beacon@5,10 update picture:at_1s".
std::string spelt(const std::vector<Step>& steps) {
  struct Word {
    std::string operator()(const SetStep& s) const {
      return "set:" + std::to_string(s.token) + "=" + std::to_string(static_cast<int>(s.value));
    }
    std::string operator()(const NamedStep& n) const { return "named:" + n.name + "=" + std::to_string(n.value); }
    std::string operator()(const ClickStep& c) const {
      return "click:" + c.gauge + "@" + std::to_string(static_cast<int>(c.x)) + "," + std::to_string(static_cast<int>(c.y));
    }
    std::string operator()(const UpdateStep&) const { return "update"; }
    std::string operator()(const ExpectPictureStep& p) const { return "picture:" + p.name; }
    std::string operator()(const RenderStep&) const { return "render"; }
    std::string operator()(const TimelineStep&) const { return "timeline"; }
  };
  std::string text;
  for (const Step& s : steps) text += (text.empty() ? "" : " ") + std::visit(Word{}, s);
  return text;
}

TEST(Timeline, JsonAndCsvSayTheSame) {
  const Timeline json = parse_timeline(R"({"timeline": [{"t": 0, "set": {"bank": 0, "beacon_lights": 0}},
                                                          {"t": 2, "set": {"bank": 20, "beacon_lights": 1}}]})");
  const Timeline csv = parse_timeline("t,bank,beacon_lights\r\n0,0,0\r\n2, 20 ,1\r\n");
  for (double t : {0.0, 0.5, 1.0, 2.0, 3.0}) EXPECT_EQ(json.values_at(t), csv.values_at(t)) << t;
}

TEST(Timeline, ValuesGlideAndSwitchesStep) {
  const Timeline tl =
      parse_timeline("t,bank,beacon_lights,heading,stall_warning\n0,0,0,,0\n1,10,1,90,1\n3,30,0,,0\n");
  struct Case {
    double t, bank, beacon, heading, stall;
  };
  // Before its first moment a value holds its first, after its last its last; heading is named only once.
  // The stall warning is a state as the switches are: never a half-lit light.
  const Case cases[] = {{0, 0, 0, 90, 0},  {0.5, 5, 0, 90, 0}, {0.99, 9.9, 0, 90, 0}, {1, 10, 1, 90, 1},
                        {2, 20, 1, 90, 1}, {3, 30, 0, 90, 0},  {10, 30, 0, 90, 0}};
  for (const Case& c : cases) {
    auto v = tl.values_at(c.t);
    EXPECT_NEAR(v[token("bank")], c.bank, 1e-9) << c.t;
    EXPECT_EQ(v[token("beacon_lights")], c.beacon) << c.t;
    EXPECT_EQ(v[token("heading")], c.heading) << c.t;
    EXPECT_EQ(v[token("stall_warning")], c.stall) << c.t;
  }
}

TEST(Timeline, AsManyValuesAsItMayHoldAreTaken) {
  const Timeline tl = parse_timeline(wide_csv(128, 3906)); // 499,968 values
  EXPECT_EQ(tl.moments(), 3906u);
  EXPECT_EQ(tl.duration(), 3905);
  EXPECT_EQ(tl.values_at(10).size(), 128u);
}

TEST(Timeline, StepsFlyItAtThePanelRate) {
  const Timeline tl = parse_timeline(R"({"timeline": [{"t": 0, "set": {"bank": 0}}, {"t": 1, "set": {"bank": 18}}]})");
  const auto steps = timeline_steps(tl, 18);
  ASSERT_EQ(steps.size(), 19u * 2) << "updates at 0, 1/18, ... 18/18 s, each after its value";
  EXPECT_NEAR(std::get<SetStep>(steps[2]).value, 1.0, 1e-9);
  EXPECT_EQ(std::get<UpdateStep>(steps[3]).count, 1);
  EXPECT_NEAR(std::get<SetStep>(steps.end()[-2]).value, 18.0, 1e-9);
}

TEST(Timeline, EachUpdateSetsWhatChangedThenNamedVariablesThenClicks) {
  const Timeline tl = parse_timeline(R"({"rate": 2, "timeline": [
      {"t": 0, "set": {"bank": 0, "beacon_lights": 0}, "named": {"apu": 2}},
      {"t": 0.5, "clicks": [{"gauge": "beacon", "x": 5, "y": 10}], "named": {"apu": 0}},
      {"t": 0.5, "named": {"apu": 3}},
      {"t": 1, "set": {"bank": 10}},
      {"t": 1.2, "clicks": [{"x": 1, "y": 2}]}]})");
  // Its own rate, not the one asked for; the held beacon is set once, so a
  // key event may flip it between moments; bank glides; a moment between two
  // updates is flown at the later one, the last moment too.
  EXPECT_EQ(spelt(timeline_steps(tl, 18)), "set:80=0 set:368=0 named:apu=2 update "
                                           "set:80=5 named:apu=0 click:beacon@5,10 named:apu=3 update "
                                           "set:80=10 update "
                                           "click:@1,2 update");
  EXPECT_EQ(timeline_rate(tl, 18), 2);
  EXPECT_EQ(timeline_rate(parse_timeline("t,bank\n0,0\n"), 18), 18);
}

TEST(Timeline, AMomentRecordedAtAnUpdateIsFlownThereWithItsValueExactly) {
  // Moments at k / 18 s, written in their shortest spelling: no update early, late, or a hair off the value.
  Timeline recorded;
  recorded.rate = 18;
  for (int k : {0, 1, 7, 8, 29}) recorded.add_moment(k / 18.0, {{token("airspeed"), 100.0 + k}});
  recorded.add_moment(30 / 18.0, {}, {}, {{"beacon", 1, 2}});
  const Timeline tl = parse_timeline(timeline_json(recorded));
  TimelinePlayer player(tl);
  std::vector<double> airspeeds;
  for (int k = 0; k <= 30; ++k)
    for (const Step& s : player.steps_at(k / 18.0)) {
      if (const auto* set = std::get_if<SetStep>(&s)) airspeeds.push_back(set->value);
      if (std::holds_alternative<ClickStep>(s)) {
        EXPECT_EQ(k, 30) << "the click at its own update";
      }
    }
  ASSERT_EQ(airspeeds.size(), 30u) << "a value at every update from 0 to 29, then held";
  for (int k : {0, 1, 7, 8, 29}) EXPECT_EQ(airspeeds[static_cast<std::size_t>(k)], 100.0 + k) << "update " << k;
}

TEST(Timeline, TheJsonFormReadsBackToTheSameFlight) {
  Timeline t;
  t.rate = 30;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  t.add_moment(0, {{token("bank"), -12.5}, {token("beacon_lights"), 1}}, {{"apu", 2}});
  t.add_moment(0.1, {{token("bank"), nan}}, {}, {{"Window00/gauge03", 5.25, 10}, {"", 1, 2}});
  t.add_moment(0.1, {}, {{"seatbelts", -1}});
  t.add_moment(2.5, {{token("airspeed"), 1e300}});
  t.add_moment(3, {});
  const std::string text = timeline_json(t);
  const Timeline back = parse_timeline(text);
  EXPECT_EQ(timeline_json(back), text);
  EXPECT_EQ(back.rate, t.rate);
  EXPECT_EQ(back.duration(), 3) << "the flight ends where it ended";
  for (const auto& [token, series] : t.series()) {
    ASSERT_EQ(back.series().at(token).size(), series.size());
    for (std::size_t i = 0; i < series.size(); ++i) {
      const auto [t0, v0] = series[i];
      const auto [t1, v1] = back.series().at(token)[i];
      EXPECT_EQ(t0, t1);
      EXPECT_TRUE(v0 == v1 || (std::isnan(v0) && std::isnan(v1))) << token << " at " << t0;
    }
  }
  ASSERT_EQ(back.actions().size(), 3u);
  EXPECT_EQ(back.actions()[0].named.at("apu"), 2);
  ASSERT_EQ(back.actions()[1].clicks.size(), 2u);
  EXPECT_EQ(back.actions()[1].clicks[0].gauge, "Window00/gauge03");
  EXPECT_EQ(back.actions()[1].clicks[0].x, 5.25);
  EXPECT_EQ(back.actions()[1].clicks[1].gauge, "");
  EXPECT_EQ(back.actions()[2].t, 0.1) << "a named variable after a click: a moment of its own at the same time";
  EXPECT_EQ(back.actions()[2].named.at("seatbelts"), -1);
}

TEST(Timeline, PicturesEveryNSecondsFollowTheUpdateThatReachesThem) {
  const Timeline tl = parse_timeline(R"({"rate": 4, "timeline": [{"t": 0, "set": {"bank": 0}}, {"t": 1.5}]})");
  EXPECT_EQ(spelt(timeline_steps(tl, 18, 0.5)), "set:80=0 update update update picture:at_0.5s update update "
                                                "picture:at_1s update update picture:at_1.5s");
}

TEST(Timeline, BadFilesSayWhy) {
  struct Case {
    std::string text;
    const char* says;
  };
  const Case cases[] = {
      {R"({"timeline": [{"t": 1}, {"t": 0}]})", "earlier than"},
      {R"({"timeline": [{"t": -1}]})", "no time"},
      {R"({"timeline": [{"t": 0, "set": {"flaps": 1}}]})", "unknown variable 'flaps'"},
      {R"({"timeline": [{"t": 0, "set": {"bank": true}}]})", "expected a number"},
      {R"({"timeline": []})", "no moments"},
      {R"({"moments": []})", "expected {\"timeline\""},
      {R"({"timeline": [)", "malformed JSON"},
      {R"({"timeline": [{"t": 0, "click": []}]})", "unknown key \"click\" in a moment"},
      {R"({"timeline": [{"t": 0, "clicks": {"x": 1}}]})", "\"clicks\" is a list"},
      {R"({"timeline": [{"t": 0, "clicks": [{"x": 1}]}]})", "a click is at \"x\" and \"y\""},
      {R"({"timeline": [{"t": 0, "named": {"apu": 2.5}}]})", "a named variable holds a 32-bit whole number"},
      {R"({"rate": 0, "timeline": [{"t": 0}]})", "the rate is from 1 to 60"},
      {R"({"rates": 18, "timeline": [{"t": 0}]})", "unknown key \"rates\" in the timeline"},
      {"time,bank\n0,1,2\n", "has 3 cells"},
      {"bank,t\n", "starts with t"},
      {"t,bank\n0,level\n", "not a number"},
      {"", "empty"},
      // What a timeline keeps is bounded, however it is written.
      {wide_csv(129, 1), "names 129 variables, more than 128"},
      {json_of_many_variables(129), "more than 128 variables"},
      {wide_csv(100, 5001), "more than 500000 values"},
  };
  for (const Case& c : cases) {
    try {
      parse_timeline(c.text);
      ADD_FAILURE() << c.text.substr(0, 60) << " was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.text.substr(0, 60) << ": " << e.what();
    }
  }
}

} // namespace
} // namespace kestrin
