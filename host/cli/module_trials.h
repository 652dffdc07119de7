// The modules a run of tests loads, each tried in a child workbench before a
// test's panel loads it, once a build. A crash while a module loads (in the
// system loader, its start-up code, ModuleInit) or unloads (ModuleDeinit)
// then takes down only the child: each test that loads that build fails
// with the crash's line, and the run goes on. A module the child refuses is
// loaded here all the same, so that its test says why in its own words.
//
//   ModuleTrials trials(executable_path());
//   panel.try_modules_first([&](std::span<const ModuleFile> f) { return trials.try_modules(f); });
#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "loader/module_file.h"

namespace kestrin {

class ModuleTrials {
public:
  explicit ModuleTrials(std::filesystem::path program) : program_(std::move(program)) {}

  // For each file, why it must not be loaded here (the crash that took its
  // trial down, also kept as a crash of the test under way), or "" to load it.
  std::vector<std::string> try_modules(std::span<const ModuleFile> files);

private:
  std::filesystem::path program_;
  std::map<std::string, std::string> verdicts_; // by file and build: the crash, or "" to load it
};

} // namespace kestrin
