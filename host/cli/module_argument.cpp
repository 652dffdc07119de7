#include "module_argument.h"

#include <stdexcept>

#include "loader/gauge_module.h"
#include "panel/panel_folder.h"
#include "panel_options.h"

namespace kestrin {

std::filesystem::path module_argument(const std::string& module, const std::filesystem::path& gauges_dir) {
  const std::filesystem::path path = module;
  // A bare name is a module of the gauges folder; a file name with a module's suffix is a file.
  if (path.has_parent_path() || path.extension() == kModuleSuffix || path.extension() == ".gau" || path.extension() == ".so")
    return path;
  const ModuleFolders folders{gauges_dir, {}};
  if (const auto found = find_module(module, folders)) return *found;
  std::string why = "no module '" + module + "': " + missing_module_reason(module, folders);
#if !defined(_WIN32)
  if (find_other_build(module, folders)) why += ".\nRun the Windows workbench on it:\n  " + windows_workbench_command();
#endif
  throw std::runtime_error(why);
}

} // namespace kestrin
