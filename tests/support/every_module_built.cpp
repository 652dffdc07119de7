// Before any test of a program runs: every module of the module list is
// built. A module that is not there fails the program, first of all naming
// the module and the file it lacks, whatever its tests then say.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "panel/module_manifest.h"
#include "support/module_harness.h"

namespace {

class EveryModuleBuilt : public ::testing::Environment {
public:
  void SetUp() override {
    // A failure here, not a fatal one: gtest would report the program's tests
    // as skipped, and CTest would count them passed.
    for (const kestrin::ModuleRow& row : kestrin::module_manifest()) {
      try {
        kestrin::testing::module_file(std::string(row.name));
      } catch (const std::runtime_error& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }
};

[[maybe_unused]] ::testing::Environment* const every_module_built =
    ::testing::AddGlobalTestEnvironment(new EveryModuleBuilt);

} // namespace
