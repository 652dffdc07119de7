// Modules copied to a folder of their own, so a panel that loads them from
// there starts from fresh module state (the first-draw latch at 0, every
// switch off), whatever other tests in the same program did before.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrin::testing {

class FreshGauges {
public:
  // Each module by its deliverable name, from the gauges folder, or from
  // the test fixtures when not there.
  explicit FreshGauges(const std::vector<std::string>& modules);
  ~FreshGauges();
  FreshGauges(const FreshGauges&) = delete;
  FreshGauges& operator=(const FreshGauges&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

private:
  std::filesystem::path dir_;
};

} // namespace kestrin::testing
