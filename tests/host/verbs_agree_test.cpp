// What the author sees agrees across the verbs, on one small gauge broken
// several ways (tests/fixtures/lint, lint_verbs_agree): its moving image's
// mask picture is missing, its string names a face the workbench has not and
// writes Windows-1252 text, its second mouse rectangle lies under the first,
// and it binds a named variable nobody registered. render, trace, inspect and
// lint say the same problems in the same words; the trace's drawn is null for
// the element not drawn and its text is the characters the picture draws;
// inspect and the mouse outline say which rectangle no click reaches.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "render/image.h"
#include "support/scratch_path.h"
#include "support/workbench_command.h"

namespace {

using kestrin::testing::run_workbench;
using Json = nlohmann::json;

const std::string module = std::string(KESTRIN_FIXTURE_DIR) + "/lint_verbs_agree.so";
const std::string gauge = "gauge00 (lint_verbs_agree)";

// The problems every verb must say, as "element N: what" or ": what" for the gauge as a whole.
const std::set<std::string> kProblems = {
    "element 3: mask picture 331 is not among the module's bitmaps; nothing is drawn",
    "element 4: font \"Tahoma\" is not one the workbench has; drawn as Arial",
    ": binds \"lint_nobody\", which no gauge has registered yet: its var_ptr stays null; gauges install in panel "
    "order, so the gauge that registers it must come first",
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

// A panel problem line without its gauge: "element 3: ..." or ": binds ...".
std::string problem_of(const std::string& line) {
  const std::size_t at = line.find(gauge);
  if (at == std::string::npos) return "not of the gauge: " + line;
  std::string rest = line.substr(at + gauge.size());
  return rest.rfind(" ", 0) == 0 ? rest.substr(1) : rest;
}

TEST(VerbsAgree, TraceRenderInspectAndLintSayTheSameProblems) {
  // trace --elements: the problems of every line, the element not drawn, the text as characters.
  const auto trace = run_workbench("trace --gauge " + module + " --no-cruise --elements --update 2", " 2>/dev/null");
  ASSERT_EQ(trace.status, 0) << trace.output;
  std::set<std::string> traced;
  const std::vector<std::string> trace_lines = lines_of(trace.output);
  for (const std::string& line : trace_lines) {
    const Json parsed = Json::parse(line);
    for (const auto& p : parsed["problems"]) traced.insert(problem_of(p.get<std::string>()));
  }
  EXPECT_EQ(traced, kProblems);
  const Json first = Json::parse(trace_lines.front());
  const Json& elements = first["gauges"][0]["elements"];
  EXPECT_TRUE(elements[2]["drawn"].is_null()) << elements[2].dump() << ": the moving image draws nothing without its mask";
  EXPECT_FALSE(elements[3]["drawn"].is_null()) << "the string is drawn, in another face";
  EXPECT_EQ(elements[3]["text"], "\u00b0C \u00b5s \u00e9\u00e8 \u20ac\u2013");
  EXPECT_NE(trace_lines.front().find(R"("text":"\u00b0C \u00b5s \u00e9\u00e8 \u20ac\u2013")"), std::string::npos)
      << "the trace writes the code page's characters as escapes";

  // render: the same lines on stderr, once each.
  const auto picture = kestrin::scratch_path("verbs_agree.png");
  const auto render =
      run_workbench("render --gauge " + module + " --no-cruise --outline mouse -o " + picture.string(), " 2>&1 >/dev/null");
  ASSERT_EQ(render.status, 0) << render.output;
  std::multiset<std::string> rendered;
  for (const std::string& line : lines_of(render.output)) rendered.insert(problem_of(line));
  EXPECT_EQ(rendered, std::multiset<std::string>(kProblems.begin(), kProblems.end()));

  // inspect: the same lines in its problems, and the rectangle no click reaches.
  const auto inspect = run_workbench("inspect " + module, " 2>&1");
  ASSERT_EQ(inspect.status, 0) << inspect.output;
  std::set<std::string> inspected;
  bool in_problems = false;
  for (const std::string& line : lines_of(inspect.output)) {
    if (line.rfind("problems", 0) == 0)
      in_problems = true;
    else if (in_problems && line.rfind("  ", 0) == 0)
      inspected.insert(problem_of(line));
    else
      in_problems = false;
  }
  EXPECT_EQ(inspected, kProblems);
  EXPECT_NE(inspect.output.find("x 2-11 y 2-11; never reached: rectangle 1 covers it"), std::string::npos) << inspect.output;

  // lint: the same lines, its records naming the kind, and the rectangle as an error.
  const auto lint = run_workbench("lint " + module, " 2>&1");
  EXPECT_EQ(lint.status, 1);
  std::set<std::string> linted;
  for (const std::string& line : lines_of(lint.output)) {
    const std::size_t colon = line.find(".so: ");
    if (colon == std::string::npos) continue;
    std::string rest = line.substr(colon + 5);
    // "element 3 (moving_image): ..." as the panel says it, "element 3: ..."; a line of the gauge as a whole, ": ...".
    if (rest.rfind("element ", 0) == 0)
      rest.erase(rest.find(" ("), rest.find("): ") + 1 - rest.find(" ("));
    else if (rest.rfind("mouse rectangle ", 0) != 0)
      rest = ": " + rest;
    linted.insert(rest);
  }
  for (const std::string& p : kProblems) EXPECT_TRUE(linted.count(p)) << p << "\n" << lint.output;
  EXPECT_TRUE(linted.count("mouse rectangle 2: box 2,2 10x10 is never reached: rectangle 1 covers it")) << lint.output;

  // The mouse outline: the first rectangle framed in yellow, the second, never reached, dashed in red.
  const auto image = kestrin::render::read_png(picture);
  ASSERT_TRUE(image);
  std::filesystem::remove(picture);
  EXPECT_EQ(image->at(0, 15), kestrin::render::pixel(255, 214, 0)) << "rectangle 1's left edge";
  EXPECT_EQ(image->at(4, 2), kestrin::render::pixel(255, 70, 90)) << "a dash of rectangle 2's top edge";
  EXPECT_NE(image->at(2, 2), kestrin::render::pixel(255, 70, 90)) << "and the gap before it";
}

} // namespace
