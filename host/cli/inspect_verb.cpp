// kestrin-panel inspect MODULE: the module's records as tables (inspect.h).
// MODULE is a name in the gauges folder in any letter case (pfd, PFD), as
// panel.cfg names modules, or a file (./pfd.so, pfd.so).
#include <iostream>
#include <memory>

#include "executable_dir.h"
#include "files/output_file.h"
#include "inspect.h"
#include "panel/panel_folder.h"
#include "panel_options.h"
#include "verbs.h"

namespace kestrin {

namespace {

struct InspectVerb {
  std::string module;
  std::filesystem::path gauges_dir = executable_dir() / ".." / "gauges";

  void run() {
    refuse_windows_module(module);
    std::filesystem::path path = module;
    // A bare name is a module of the gauges folder; a file name with the suffix is a file.
    if (!path.has_parent_path() && path.extension() != kModuleSuffix) {
      const ModuleFolders folders{gauges_dir, {}};
      const auto found = find_module(module, folders);
      if (!found) {
        std::string why = "no module '" + module + "': " + missing_module_reason(module, folders);
#if !defined(_WIN32)
        if (find_other_build(module, folders))
          why += ".\nRun the Windows workbench on it:\n  " + windows_workbench_command();
#endif
        throw std::runtime_error(why);
      }
      path = *found;
    }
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
  verb->add_option("MODULE", i->module, "a module name in the gauges folder (pfd) or a module file (pfd.so)")
      ->required();
  verb->add_option("--gauges", i->gauges_dir, "where modules are found by name")
      ->type_name("DIR")
      ->default_str(i->gauges_dir.lexically_normal().string());
  verb->callback([i] { i->run(); });
}

} // namespace kestrin
