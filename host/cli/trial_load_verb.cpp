// kestrin-panel trial-load COPY --as PATH: the live panel's trial of a rebuilt
// module (loader/trial_load.h), run in a child workbench. It loads the copy
// as the module at PATH (its name and resource script are PATH's), calls
// ModuleInit and ModuleDeinit and ends: status 0 when it loaded, else the one
// line every verb prints. Not shown in the help: only the workbench runs it.
#include <memory>

#include "loader/gauge_module.h"
#include "loader/service_table.h"
#include "verbs.h"

namespace kestrin {

namespace {

struct TrialLoadVerb {
  std::filesystem::path copy, as;

  void run() {
    ModuleFile file = read_module_file(copy);
    file.path = as;
    GaugeModule::load(file, panel_service_table());
  }
};

} // namespace

void add_trial_load_verb(CLI::App& app) {
  auto t = std::make_shared<TrialLoadVerb>();
  CLI::App* verb =
      app.add_subcommand("trial-load", "Load a module once and unload it (the live panel's trial of a rebuilt module).");
  verb->group("");
  verb->add_option("COPY", t->copy, "the bytes to load")->required();
  verb->add_option("--as", t->as, "the module file they are from")->required();
  verb->callback([t] { t->run(); });
}

} // namespace kestrin
