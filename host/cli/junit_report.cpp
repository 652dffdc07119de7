/*
 * Builds the whole report as one string, which write_junit_report then hands over complete.
 * junit_xml first groups the tests by folder and adds up the totals, since the counts stand in the
 * opening tags, ahead of the cases they count. It then writes each suite with its own Counts and
 * one testcase per test through add_case. Names, paths and messages go through xml_text before
 * they enter the markup.
 */
#include "junit_report.h"

#include <cstdio>
#include <map>

#include "files/output_file.h"
#include "report_text.h"

namespace kestrin {

namespace {

std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", s);
  return text;
}

// The folder of a test, as JUnit's class name: tests/scenarios/x is
// tests.scenarios.
std::string class_name(const std::string& test) {
  const auto slash = test.rfind('/');
  // Leading "./" and "/" are dropped, so ./tests/scenarios/x and tests/scenarios/x fall into one
  // suite. A test without a folder goes under "tests".
  std::string folder = slash == std::string::npos ? "" : test.substr(0, slash);
  while (folder.rfind("./", 0) == 0) folder.erase(0, 2);
  while (!folder.empty() && folder.front() == '/') folder.erase(0, 1);
  for (char& c : folder)
    if (c == '/') c = '.';
  return folder.empty() ? "tests" : folder;
}

std::string case_name(const std::string& test) {
  const auto slash = test.rfind('/');
  return slash == std::string::npos ? test : test.substr(slash + 1);
}

struct Counts {
  int tests = 0, failures = 0, errors = 0;
  double time = 0;
  void add(const TestResult& r) {
    ++tests;
    // A comparison adds 0 or 1, so a passed test raises neither count.
    failures += r.outcome == TestResult::failed;
    errors += r.outcome == TestResult::error;
    time += r.seconds;
  }
  std::string attributes() const {
    return " tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"" +
           std::to_string(errors) + "\" skipped=\"0\" time=\"" + seconds(time) + "\"";
  }
};

void add_case(std::string& xml, const RanTest& t) {
  const TestResult& r = t.result;
  xml += "    <testcase classname=\"" + xml_text(class_name(t.test.name)) + "\" name=\"" + xml_text(case_name(t.test.name)) +
         "\" file=\"" + xml_text(t.test.run.generic_string()) + "\" time=\"" + seconds(r.seconds) + "\"";
  std::string body;
  if (r.outcome != TestResult::passed) {
    const char* element = r.outcome == TestResult::failed ? "failure" : "error";
    // A crash is named ahead of the outcome, so a failed test that crashed has type "crash" inside
    // its failure element.
    const char* type = r.crashed ? "crash" : r.outcome == TestResult::failed ? "difference" : "could not run";
    std::string details;
    for (const std::string& p : r.problems) details += p + "\n";
    // front() needs at least one problem, so a result that did not pass must carry one.
    body += "      <" + std::string(element) + " message=\"" + xml_text(r.problems.front()) + "\" type=\"" + type + "\">" +
            xml_text(details) + "</" + element + ">\n";
  }
  if (!r.written.empty()) {
    std::string out;
    for (const std::string& w : r.written) out += w + "\n";
    body += "      <system-out>" + xml_text(out) + "</system-out>\n";
  }
  // A test with nothing to tell becomes a self-closed element.
  xml += body.empty() ? "/>\n" : ">\n" + body + "    </testcase>\n";
}

} // namespace

std::string junit_xml(std::span<const RanTest> tests, const std::string& started) {
  // Suites by folder, in the order their first test ran.
  std::vector<std::string> order;
  // The map sorts by name, so order keeps the sequence beside it. The pointers lead into tests,
  // which outlives them here.
  std::map<std::string, std::vector<const RanTest*>> suites;
  Counts all;
  for (const RanTest& t : tests) {
    const std::string suite = class_name(t.test.name);
    if (!suites.count(suite)) order.push_back(suite);
    suites[suite].push_back(&t);
    all.add(t.result);
  }
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"kestrin-panel test\"" + all.attributes() + ">\n";
  int id = 0;
  for (const std::string& suite : order) {
    Counts c;
    for (const RanTest* t : suites[suite]) c.add(t->result);
    xml += "  <testsuite name=\"" + xml_text(suite) + "\" id=\"" + std::to_string(id++) + "\" timestamp=\"" +
           xml_text(started) + "\" hostname=\"localhost\"" + c.attributes() + ">\n";
    for (const RanTest* t : suites[suite]) add_case(xml, *t);
    xml += "  </testsuite>\n";
  }
  return xml + "</testsuites>\n";
}

void write_junit_report(const std::filesystem::path& file, std::span<const RanTest> tests, const std::string& started) {
  write_output_file(file, junit_xml(tests, started));
}

} // namespace kestrin
