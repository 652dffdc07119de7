// Timelines: a recorded flight as JSON or CSV, its values between moments,
// the bounds of what one keeps, and the steps that fly it at the panel rate
// in trace and render.
#include <gtest/gtest.h>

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
