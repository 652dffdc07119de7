#include "module_trials.h"

#include <functional>

#include "loader/crash_report.h"
#include "loader/gauge_module.h"
#include "loader/trial_load.h"

namespace kestrin {

namespace {

// A build of a module file: its name and its bytes.
std::string build_of(const ModuleFile& file) {
  return file.path.lexically_normal().string() + '\0' + std::to_string(file.bytes.size()) + '\0' +
         std::to_string(std::hash<std::string>{}(file.bytes));
}

// A trial's line names its module, as a crash's does.
std::string with_module_name(const ModuleFile& file, const std::string& why) {
  const std::string name = file.path.stem().string();
  return why.rfind(name + ":", 0) == 0 ? why : name + ": " + why;
}

} // namespace

std::vector<std::string> ModuleTrials::try_modules(std::span<const ModuleFile> files) {
  std::vector<ModuleFile> untried;
  for (const ModuleFile& file : files)
    if (!verdicts_.count(build_of(file))) untried.push_back(file);
  if (!untried.empty()) {
    try {
      TrialLoad trial(program_, untried);
      const std::vector<std::string> results = trial.wait();
      for (std::size_t i = 0; i < untried.size(); ++i)
        verdicts_[build_of(untried[i])] = trial.took_down(i) ? with_module_name(untried[i], results[i]) : "";
    } catch (const LoadError&) {
      // No child to try them in: they load here, as where there is no trial.
      for (const ModuleFile& file : untried) verdicts_[build_of(file)] = "";
    }
  }
  std::vector<std::string> why;
  for (const ModuleFile& file : files) {
    why.push_back(verdicts_[build_of(file)]);
    if (!why.back().empty()) note_crash(why.back());
  }
  return why;
}

} // namespace kestrin
