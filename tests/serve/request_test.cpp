// What the live page's server takes from a request: paths that stay in the
// served set, and step bodies in the scenario script's form that it may run.
#include <gtest/gtest.h>

#include "serve/request.h"

namespace kestrin::serve {
namespace {

TEST(Request, TargetsOutsideTheServedSetAreRefused) {
  // The escaped dots and the escaped slash show that the check has to see the decoded path. The
  // others are a backslash used as a separator, a zero byte, an escape that is not hexadecimal,
  // one cut off at the end, a path without its leading slash and an empty target.
  for (const char* target : {"/../etc/passwd", "/gauge/../../x.png", "/%2e%2e/etc/passwd", "/gauge/..%2Fpfd.png",
                             "/a/./b", "/gauge\\..\\x", "/x%00.png", "/bad%zzescape", "/cut%2", "relative", ""}) {
    try {
      // Has to throw, since the next line is reached only when the target was accepted.
      parse_target(target);
      ADD_FAILURE() << target << " was taken";
    } catch (const RequestError& e) {
      EXPECT_EQ(e.status(), 400) << target;
    }
  }
}

TEST(Request, TargetsAreDecodedWithTheirQueries) {
  struct Case {
    const char* target;
    std::string path;
    std::map<std::string, std::string> query;
  };
  // An escaped slash in the path becomes a real separator. In a query, an empty piece between two
  // ampersands adds nothing, a name without "=" gets an empty value, and "+" stands for a space,
  // so "2+3" reads as "2 3".
  const Case cases[] = {
      {"/", "/", {}},
      {"/panel.png?window=1", "/panel.png", {{"window", "1"}}},
      {"/gauge/Window01%2Fgauge03.png?v=7", "/gauge/Window01/gauge03.png", {{"v", "7"}}},
      {"/api/inspect?gauge=gauge%2001&&flag", "/api/inspect", {{"gauge", "gauge 01"}, {"flag", ""}}},
      {"/api/cursor?x=1.5&y=2+3", "/api/cursor", {{"x", "1.5"}, {"y", "2 3"}}},
      {"/..name/x..y", "/..name/x..y", {}}, // dots inside a name are a name
  };
  for (const Case& c : cases) {
    const Target t = parse_target(c.target);
    EXPECT_EQ(t.path, c.path) << c.target;
    EXPECT_EQ(t.query, c.query) << c.target;
  }
}

TEST(Request, StepsAreTheScenarioScriptsSteps) {
  // One "set" object gives a step for each variable, named either by word or by token number:
  // "bank" comes out as token 80, "368" as itself.
  auto steps = parse_step_request(R"({"set": {"bank": 20, "368": 1}})");
  std::map<UINT32, double> set;
  // Gathering the steps in a map leaves their order open; std::get throws if a step is of another
  // kind.
  for (const Step& s : steps) set[std::get<SetStep>(s).token] = std::get<SetStep>(s).value;
  EXPECT_EQ(set, (std::map<UINT32, double>{{80, 20}, {368, 1}}));

  steps = parse_step_request(R"({"click": {"gauge": "beacon_light_switch", "x": 5, "y": 10}})");
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(std::get<ClickStep>(steps[0]).gauge, "beacon_light_switch");

  steps = parse_step_request(R"({"named": {"apu": 2}})");
  EXPECT_EQ(std::get<NamedStep>(steps[0]).value, 2);
}

TEST(Request, BadStepsAreRefusedWithTheirStatus) {
  struct Case {
    std::string body;
    int status;
    const char* says;
  };
  // An empty text to look for is found in any message, so the click without its position is judged
  // by status alone. The last body holds as many x's as the limit allows, and the JSON around them
  // takes it over. It also has two keys, which alone would give 400, so its 413 shows that length
  // is judged before content.
  const Case cases[] = {
      {R"({"set": {"bank": "steep"}})", 400, "not a number"},
      {R"({"set": {"bank": [1]}})", 400, "expected a number"},
      {R"({"set": {"flap_angle": 5}})", 400, "unknown variable"},
      {R"({"named": {"apu": 2.5}})", 400, "32-bit whole number"},
      {R"({"set": {"bank": )", 400, "malformed JSON"},
      {R"([1, 2])", 400, "one key"},
      {R"({"set": {}, "named": {}})", 400, "one key"},
      {R"({"warp": 9})", 400, "unknown script step"},
      {R"({"render": "/etc/x.png"})", 400, "writes a file"},
      {R"({"update": 0})", 400, "from 1 to"},
      {R"({"update": 201})", 400, "from 1 to 200"},
      {R"({"click": {"gauge": "pfd"}})", 400, ""},
      {std::string(R"({"set": {"bank": 1}, "pad": ")") + std::string(kMaxStepBody, 'x') + "\"}", 413, "longer than"},
  };
  for (const Case& c : cases) {
    try {
      parse_step_request(c.body);
      ADD_FAILURE() << c.body.substr(0, 60) << " was taken";
    } catch (const RequestError& e) {
      EXPECT_EQ(e.status(), c.status) << c.body.substr(0, 60);
      // The message is checked as well, because most cases share status 400 and could be refused
      // for the wrong reason.
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(error_json(e.what()).find('\n'), std::string::npos);
    }
  }
}

} // namespace
} // namespace kestrin::serve
