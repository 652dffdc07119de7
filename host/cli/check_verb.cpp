// kestrin-panel check PANEL.CFG: what the workbench makes of an aircraft's
// panel.cfg (check.h), on the command line.
#include <memory>

#include "check.h"
#include "executable_dir.h"
#include "files/output_file.h"
#include "verbs.h"

namespace kestrin {

void add_check_verb(CLI::App& app) {
  struct CheckVerb {
    std::filesystem::path cfg;
    std::filesystem::path gauges_dir = executable_dir() / ".." / "gauges";
  };
  // The callback runs at parsing, after this function has returned, and the options write into
  // these fields in place. They therefore live on the heap, kept alive by the callback's copy of
  // the pointer.
  auto c = std::make_shared<CheckVerb>();
  CLI::App* verb = app.add_subcommand(
      "check", "Show what the workbench makes of a panel.cfg: its windows, every gauge's place and size or why it "
               "is left out, every warning with its file:line.");
  verb->add_option("PANEL.CFG", c->cfg, "an aircraft's panel.cfg")->required();
  verb->add_option("--gauges", c->gauges_dir, "where modules are found by name (and then beside the panel.cfg)")
      ->type_name("DIR")
      ->default_str(c->gauges_dir.lexically_normal().string());
  verb->callback([c] {
    // A nonzero status leaves as an exception carrying the exit code, so finish_stdout runs only
    // after a successful check.
    if (const int status = check_panel(c->cfg, c->gauges_dir); status != 0) throw CLI::RuntimeError(status);
    finish_stdout();
  });
}

} // namespace kestrin
