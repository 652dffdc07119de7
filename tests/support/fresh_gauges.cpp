/*
 * Copies each module and its bitmap folder into a new temporary folder, which lasts as long as the
 * object does.
 */
#include "fresh_gauges.h"

#include <atomic>
#include <unistd.h>

#include "module_harness.h"

namespace kestrin::testing {

namespace fs = std::filesystem;

FreshGauges::FreshGauges(const std::vector<std::string>& modules) {
  static std::atomic<int> serial{0};
  // The process id keeps programs running side by side apart, and the counter does the same for
  // objects within one program.
  dir_ = fs::temp_directory_path() / ("kestrin-panel-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
  fs::create_directories(dir_);
  for (const std::string& m : modules) {
    fs::path from = gauge_dir();
    // The fixtures are used only when the gauges folder lacks the module and they have it;
    // otherwise module_file() is asked about the gauges folder.
    if (!fs::exists(from / (m + ".so")) && fs::exists(fixture_dir() / (m + ".so"))) from = fixture_dir();
    fs::copy_file(module_file(m, from), dir_ / (m + ".so"));
    // The module's bitmaps, beside it where the loader looks.
    fs::copy(from / m, dir_ / m, fs::copy_options::recursive);
  }
}

FreshGauges::~FreshGauges() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

} // namespace kestrin::testing
