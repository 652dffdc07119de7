// Modules tried in a child workbench before the live panel takes them: a
// rebuilt module before its reload, and every module of the panel before
// the panel loads them at the start and at a reset.
//
// The child loads each module in turn from the same bytes the panel will
// load (its structure checked, its resource script read, ModuleInit called),
// saying after each that it loaded or why not, then unloads them in the same
// order (ModuleDeinit called), saying after each that it did, and ends. A
// crash there, in the system loader, in the module's start-up code, in
// ModuleInit or ModuleDeinit, and a load that never ends, are the child's
// end and not the live panel's: that module did not load, and a new child
// tries the modules still untried. So one child tries a whole panel of good
// modules, and the panel hears one line for each module. The trial runs beside the panel, which
// starts it and then looks at it between updates, or waits for it when it
// has nothing else to do.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "child_workbench.h"
#include "module_file.h"

namespace kestrin {

// How long one module's trial may take before it counts as a module that does not load.
constexpr std::chrono::seconds kTrialLoadTime{20};

class TrialLoad {
public:
  // program: the workbench, run as `program trial-load LIST RESULTS`. Throws LoadError.
  TrialLoad(const std::filesystem::path& program, std::span<const ModuleFile> files);
  ~TrialLoad(); // a trial still running is ended
  TrialLoad(const TrialLoad&) = delete;
  TrialLoad& operator=(const TrialLoad&) = delete;

  // nullopt while modules are still to be tried; then, for each file in
  // order, "" if it loaded, or why it did not in one line.
  std::optional<std::vector<std::string>> poll();
  // Every result, once the last module is tried.
  std::vector<std::string> wait();
  // Whether the module took its child down (a crash) or kept it from ending.
  bool took_down(std::size_t module) const { return took_down_.at(module); }

private:
  // A child for the modules not yet tried to the end. Throws LoadError.
  void start_child();
  // What the child has said in its results file since the last look.
  void take_results();
  // The module the child is loading or unloading now; nullopt when it has said all.
  std::optional<std::size_t> module_under_way() const;

  std::filesystem::path program_;
  std::vector<std::filesystem::path> copies_, files_;
  std::vector<std::optional<std::string>> results_; // by module: "" loaded, or why not; nullopt: not known yet
  std::vector<bool> took_down_;                     // by module
  std::vector<std::size_t> run_;                    // the modules of the child running, in its order
  std::vector<std::size_t> loaded_;                 // those it loaded, in its order
  std::size_t lines_ = 0;                           // lines it has said
  std::unique_ptr<ChildWorkbench> child_;
  std::filesystem::path list_, said_, report_;
  std::chrono::steady_clock::time_point progress_; // when the child last finished a module, or started
};

} // namespace kestrin
