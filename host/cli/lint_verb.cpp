// kestrin-panel lint MODULE...: the host's contract checked for each module
// (lint.h), one line per finding, or --json; the status is 1 when any module
// has an error. MODULE is a name in the gauges folder (pfd) or a file.
#include <iostream>
#include <memory>

#include "executable_dir.h"
#include "files/output_file.h"
#include "lint.h"
#include "module_argument.h"
#include "verbs.h"

namespace kestrin {

namespace {

// Registers the lint verb and runs it in two passes: every named module is linted into a list of
// reports, then the whole list is printed as JSON or as text. The callback that CLI11 fires after
// parsing calls run(), which reads the fields the options filled.
struct LintVerb {
  std::vector<std::string> modules;
  std::filesystem::path gauges_dir = executable_dir() / ".." / "gauges";
  bool json = false;

  void run() {
    std::vector<LintReport> reports;
    int errors = 0, warnings = 0;
    for (const std::string& m : modules) {
      // A bare name the gauges folder lacks throws here, before anything is printed, so the
      // reports already gathered are lost too.
      LintReport r = lint_module(module_argument(m, gauges_dir), m);
      errors += r.count(Severity::error);
      warnings += r.count(Severity::warning);
      reports.push_back(std::move(r));
    }
    if (json) {
      // With replace, bytes that are not valid UTF-8 come out as U+FFFD; the default handler would
      // throw.
      std::cout << lint_json(reports).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else {
      for (const LintReport& r : reports)
        for (const LintFinding& f : r.findings) std::cout << finding_line(r, f) << "\n";
      // Notes are printed above but not counted: one module with two notes gives "lint: 1 module,
      // 0 errors, 0 warnings".
      std::cout << "lint: " << reports.size() << (reports.size() == 1 ? " module, " : " modules, ") << errors
                << (errors == 1 ? " error, " : " errors, ") << warnings << (warnings == 1 ? " warning" : " warnings")
                << "\n";
    }
    finish_stdout();
    // Thrown last, so the findings are already written; warnings alone leave the status at 0.
    if (errors > 0) throw CLI::RuntimeError(1);
  }
};

} // namespace

void add_lint_verb(CLI::App& app) {
  // The options keep references into this object and parsing happens after this function returns;
  // the callback's copy of the pointer keeps it alive.
  auto l = std::make_shared<LintVerb>();
  CLI::App* verb = app.add_subcommand(
      "lint", "Check modules against the host's contract before they ship: the file and its imports, the exports and "
              "versions, the records inside the image, every bitmap an element names, boxes and mouse rectangles "
              "inside the gauge, rectangles no click reaches, tokens the workbench does not know; then the gauge run "
              "once. One line per finding; the status is 1 on any error.");
  verb->add_option("MODULE", l->modules, "module names in the gauges folder (pfd) or module files (pfd.so, pfd.gau)")
      ->required();
  verb->add_option("--gauges", l->gauges_dir, "where modules are found by name")
      ->type_name("DIR")
      ->default_str(l->gauges_dir.lexically_normal().string());
  verb->add_flag("--json", l->json, "the findings as JSON: each module's errors, warnings and findings");
  verb->callback([l] { l->run(); });
}

} // namespace kestrin
