// kestrin-panel test: runs every test found under the paths given (a
// scenario or a timeline with its expectations beside it, cli/panel_test.h),
// prints one line per test and a summary, and exits 1 on any difference,
// missing expectation or gauge that crashed. Only --accept writes
// expectations, and it says what it wrote; --report writes a page to read
// the differences on, --junit the results for a CI system.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

#include "executable_dir.h"
#include "files/output_file.h"
#include "junit_report.h"
#include "module_trials.h"
#include "panel_test.h"
#include "test_report.h"
#include "verbs.h"

namespace kestrin {

namespace {

// Plain text given to CLI11 as the footer of the verb's help. Nothing ties the settings and
// defaults listed here to the code that reads them, so a change to either has to be made in both
// places.
constexpr const char* kHelp = R"(
A test is a scenario or a timeline with what it is expected to do stored beside it:
  NAME.json (or .csv)          the scenario or timeline
  NAME.settings.json           its settings (optional)
  NAME.expect/trace.jsonl      the trace it writes, or the parts of it the settings keep
  NAME.expect/PICTURE.png      the window at each {"expect_picture": "PICTURE"} step of its script
or a folder NAME/ holding scenario.json (or timeline.json, timeline.csv), settings.json and expect/.
A folder that is neither is searched for tests; with no PATH, the current folder is.

A test fails when its trace differs from the expected one (the first differing line is named with
its update, gauge and field), when a picture differs beyond the tolerance, and when an expectation
is missing or is kept for something the run no longer makes.

A gauge whose code crashes (a bad memory access or a stack overflow in its start-up code as the
system loader maps it, ModuleInit, an update callback, a mouse function, its service callback or
ModuleDeinit) fails its test with one line naming the gauge, the element and the routine; the test
ends there, nothing of it is accepted, and the other tests run as ever. Each module is first
loaded and unloaded in a child workbench, once a build in a run, so that a crash as it loads ends
only the child. Exit status 1 on any failure; 3 only for a crash in the workbench itself.

settings.json (every key optional; the defaults shown):
  {"cruise": true,            start from the cruise state, as trace and render do
   "trace": "everything",     the trace as `trace --elements` writes it; "none"; or the parts kept,
                              any of ["key_events", "sounds", "named", "texts", "clicks"]
   "tolerance": 3,            per channel, of 255; or {"red": 3, "green": 3, "blue": 3, "alpha": 3}
   "differing_pixels": 0,     pixels of a picture that may differ beyond the tolerance
   "pictures_every": 0,       seconds: a picture at_Ns every N seconds of each timeline flown
   "window": "",              the window pictured: 2 is [Window02], vc01 [VCockpit01]; the first if ""
   "rate": 18}                updates a second a timeline is flown at, unless it names its own

  kestrin-panel test tests/flights                   run them
  kestrin-panel test tests/flights/climb --accept    write climb's expectations (look at them first)
  kestrin-panel test --report build/report --junit build/report/junit.xml
)";

// When the run started, as the report and JUnit's timestamp give it (UTC).
std::string started_at() {
  // The format fills 19 characters for a four-digit year, which with the closing NUL fits the 32
  // of the buffer. The text carries no zone mark, so a reader has to know that it is UTC.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#if defined(_WIN32)
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return text;
}

// The options of one command line and the run they ask for. CLI11 writes the fields while it
// parses, and run() reads them afterwards; report and junit stay empty when their option is not
// given, and then nothing is written for them.
struct TestVerb {
  std::vector<std::filesystem::path> paths;
  std::filesystem::path gauges_dir;
  bool accept = false;
  std::optional<std::filesystem::path> report, junit;

  void run() {
    // The steady clock measures the duration, so setting the system clock during a run cannot
    // distort it; the wall clock serves just for the heading.
    const auto start = std::chrono::steady_clock::now();
    const std::string started = started_at();
    const auto tests = find_tests(paths.empty() ? std::vector<std::filesystem::path>{"."} : paths);
    // Each test is kept with its result, in the order run, because both reports are written from
    // this list after the loop.
    std::vector<RanTest> ran;
    // A crash as a module loads or unloads takes down a child of this workbench, not the run.
    ModuleTrials trials(executable_path());
    // Each test adds to exactly one of passed, failed and errors, so the three sum to the number
    // of tests. accepted counts a part of passed, not a fourth outcome.
    int passed = 0, failed = 0, errors = 0, accepted = 0;
    for (const PanelTest& test : tests) {
      // The name first: a crash that ends the run (one the system loader meets) is seen to come in this test.
      std::printf("%s: ", test.name.c_str());
      // The name has no newline yet and could still sit in the buffer if the process died, so it
      // is pushed out before the test starts.
      std::fflush(stdout);
      // The same trials object goes to every test, so what it learns of a module can serve the
      // whole run.
      TestResult result = run_test(test, {gauges_dir, accept, &trials});
      std::printf("%s\n", result_line(result).c_str());
      for (const std::string& line : result.written) std::printf("  %s\n", line.c_str());
      std::fflush(stdout);
      // A passed test that wrote expectations adds one to accepted however many files it wrote:
      // three written lines still count as 1.
      if (result.outcome == TestResult::passed)
        ++passed, accepted += !result.written.empty();
      else if (result.outcome == TestResult::failed)
        ++failed;
      else
        ++errors;
      // The result is moved from here, so it must stay the last use of it in the loop.
      ran.push_back({test, std::move(result)});
    }
    // Taken before the reports are written, so their cost is not in the time shown.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu %s, %.2f s: %d passed, %d failed", tests.size(), tests.size() == 1 ? "test" : "tests", seconds, passed,
                failed);
    // These two parts appear when they are not zero. Two passes, one of them accepted, and one
    // failure print as "3 tests, 1.25 s: 2 passed, 1 failed (1 accepted)".
    if (errors) std::printf(", %d could not run", errors);
    if (accepted) std::printf(" (%d accepted)", accepted);
    std::printf("\n");
    if (report) {
      std::string command = "kestrin-panel test";
      for (const auto& p : paths) command += " " + p.string();
      if (accept) command += " --accept";
      const auto page = write_test_report(*report, ran, {command, started, seconds});
      std::printf("report: %s\n", page.generic_string().c_str());
    }
    if (junit) {
      write_junit_report(*junit, ran, started);
      std::printf("JUnit XML: %s\n", junit->generic_string().c_str());
    }
    // Comes before the exit status is decided: output that could not be written then raises its
    // own error even when tests failed too.
    finish_stdout();
    // Thrown after the summary and reports are out, since nothing below it runs. A test that could
    // not run counts like a failed one; with no tests at all both counts are zero and the verb
    // succeeds.
    if (failed > 0 || errors > 0) throw CLI::RuntimeError(1);
  }
};

} // namespace

// The options are bound to fields of t, and parsing happens after this function has returned. The
// callback's copy of the shared pointer keeps them alive until then.
void add_test_verb(CLI::App& app) {
  auto t = std::make_shared<TestVerb>();
  CLI::App* verb = app.add_subcommand(
      "test", "Run the tests under the paths: each scenario or timeline against the trace and pictures it expects.");
  // Set before the option is added, because the default shown in the help is made from it. A
  // program in X/bin gets X/bin/../gauges, shown as X/gauges.
  t->gauges_dir = executable_dir() / ".." / "gauges";
  verb->add_option("PATH", t->paths, "a test (its scenario, timeline or folder), or a folder of tests (default: .)")
      ->type_name("PATH");
  verb->add_option("--gauges", t->gauges_dir, "where modules are found by name")
      ->type_name("DIR")
      ->default_str(t->gauges_dir.lexically_normal().string());
  verb->add_flag("--accept", t->accept,
                 "write what each test now makes as its expectations (only what differs or is missing; what it no "
                 "longer makes is removed) and say what was written");
  verb->add_option("--report", t->report, "write a page of the differences, DIR/index.html, with their pictures")
      ->type_name("DIR");
  verb->add_option("--junit", t->junit, "write the results as JUnit XML for a CI system")->type_name("FILE");
  verb->footer(kHelp);
  verb->callback([t] { t->run(); });
}

} // namespace kestrin
