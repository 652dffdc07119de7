// A rebuilt module tried in a child workbench before the live panel takes it.
//
// The child loads the module from the same bytes the panel will load (its
// structure checked, its resource script read, ModuleInit called, then
// ModuleDeinit) and ends. A crash there, in the system loader, in the
// module's start-up code or in ModuleInit, and a load that never ends, are
// the child's end and not the live panel's: the panel hears one line. The
// trial runs beside the panel, which starts it and then looks at it between
// updates.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "child_workbench.h"
#include "module_file.h"

namespace kestrin {

// How long a trial may take before it counts as a module that does not load.
constexpr std::chrono::seconds kTrialLoadTime{20};

class TrialLoad {
public:
  // program: the workbench, run as `program trial-load COPY --as PATH`. Throws LoadError.
  TrialLoad(const std::filesystem::path& program, const ModuleFile& file);
  ~TrialLoad(); // a trial still running is ended
  TrialLoad(const TrialLoad&) = delete;
  TrialLoad& operator=(const TrialLoad&) = delete;

  // nullopt while the child runs; then "" if the module loaded, or why it did not, in one line.
  std::optional<std::string> poll();

private:
  std::unique_ptr<ChildWorkbench> child_;
  std::filesystem::path copy_, report_;
  std::chrono::steady_clock::time_point started_;
  std::optional<std::string> result_;
};

} // namespace kestrin
