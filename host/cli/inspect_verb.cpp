// kestrin-panel inspect MODULE: the module's records as tables (inspect.h).
// MODULE is a name in the gauges folder in any letter case (pfd, PFD), as
// panel.cfg names modules, or a file (./pfd.so, pfd.so).
#include <iostream>
#include <memory>

#include "executable_dir.h"
#include "files/output_file.h"
#include "inspect.h"
#include "module_argument.h"
#include "panel_options.h"
#include "verbs.h"

namespace kestrin {

namespace {

struct InspectVerb {
  std::string module;
  std::filesystem::path gauges_dir = executable_dir() / ".." / "gauges";

  void run() {
    refuse_windows_module(module);
    const std::filesystem::path path = module_argument(module, gauges_dir);
    inspect_module(path, std::cout);
    finish_stdout();
  }
};

} // namespace

void add_inspect_verb(CLI::App& app) {
  auto i = std::make_shared<InspectVerb>();
  CLI::App* verb = app.add_subcommand(
      "inspect", "Show a module's records as tables: gauge header and size, gauge variables, elements with their "
                 "fields and flags, mouse rectangles and the pixels they cover, bitmaps.");
  verb->add_option("MODULE", i->module, "a module name in the gauges folder (pfd) or a module file (pfd.so)")->required();
  verb->add_option("--gauges", i->gauges_dir, "where modules are found by name")
      ->type_name("DIR")
      ->default_str(i->gauges_dir.lexically_normal().string());
  verb->callback([i] { i->run(); });
}

} // namespace kestrin
