// The child's standard output goes nowhere and its standard error to a file
// in the workbench's own folder, read once it has ended: whatever a module
// prints, the child never waits on a pipe nobody reads.
#include "trial_load.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "gauge_module.h"
#include "module_copies.h"

namespace kestrin {

namespace {

// The last line the child wrote, less the program's prefix and the crash report's ending.
std::string last_line(const std::filesystem::path& report) {
  std::ifstream in(report, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::string line = text.substr(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
  if (line.size() > 1024) line.resize(1024);
  for (const std::string prefix : {"kestrin-panel: "})
    if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
  for (const std::string suffix : {"; stopping"})
    if (line.ends_with(suffix)) line.erase(line.size() - suffix.size());
  return line;
}

} // namespace

TrialLoad::TrialLoad(const std::filesystem::path& program, const ModuleFile& file)
    : started_(std::chrono::steady_clock::now()) {
  copy_ = write_module_copy(file.bytes, file.path.filename().string());
  report_ = module_copy_name("trial.txt");
  try {
    child_ = std::make_unique<ChildWorkbench>(
        program,
        std::vector<std::string>{"trial-load", copy_.string(), "--as", std::filesystem::absolute(file.path).string()},
        std::nullopt, report_);
  } catch (const std::runtime_error&) {
    remove_module_copy(copy_);
    remove_module_copy(report_);
    throw LoadError(file.path.string() + ": cannot start the trial load in " + program.string());
  }
}

std::optional<std::string> TrialLoad::poll() {
  if (result_) return result_;
  const auto end = child_->poll();
  if (!end) {
    if (std::chrono::steady_clock::now() - started_ < kTrialLoadTime) return std::nullopt;
    child_->end();
    result_ = "its trial load did not end within " + std::to_string(kTrialLoadTime.count()) + " s";
    return result_;
  }
  if (end->exited && end->code == 0) return result_ = "";
  result_ = last_line(report_);
  if (result_->empty()) result_ = "its trial load " + end->why();
  return result_;
}

TrialLoad::~TrialLoad() {
  child_.reset(); // ends a child still running before its files go
  remove_module_copy(copy_);
  remove_module_copy(report_);
}

} // namespace kestrin
