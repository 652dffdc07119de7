// The child reads the modules it is to try from a list (each copy's name and
// the author's file it is of, every name ended by a NUL, so no name can break
// the list) and writes one line after each module to its results file. Its
// standard output goes nowhere and its standard error to a file, whose last
// line says why a child that ended before its last module stopped: whatever
// a module prints, the child never waits on a pipe nobody reads, and nothing
// it prints is taken for a result.
#include "trial_load.h"

#include <fstream>
#include <iterator>
#include <thread>

#include "gauge_module.h"
#include "module_copies.h"

namespace kestrin {

namespace {

std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The last line the child wrote, less the program's prefix and the crash report's ending.
std::string last_line(const std::filesystem::path& report) {
  std::string text = text_of(report);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::string line = text.substr(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
  if (line.size() > 1024) line.resize(1024);
  for (const std::string prefix : {"kestrin-panel: "})
    if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
  for (const std::string suffix : {"; stopping"})
    if (line.ends_with(suffix)) line.erase(line.size() - suffix.size());
  return line;
}

std::string list_entry(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end()) + '\0';
}

} // namespace

TrialLoad::TrialLoad(const std::filesystem::path& program, std::span<const ModuleFile> files)
    : program_(program), results_(files.size()), took_down_(files.size()), list_(module_copy_name("trial-list")),
      said_(module_copy_name("trial-results.txt")), report_(module_copy_name("trial.txt")) {
  try {
    for (const ModuleFile& file : files) {
      copies_.push_back(write_module_copy(file.bytes, file.path.filename().string()));
      files_.push_back(std::filesystem::absolute(file.path));
    }
    start_child();
  } catch (const LoadError&) {
    for (const auto& copy : copies_) remove_module_copy(copy);
    throw;
  }
}

void TrialLoad::start_child() {
  child_.reset();
  run_.clear();
  loaded_.clear();
  lines_ = 0;
  std::string list;
  for (std::size_t i = 0; i < files_.size(); ++i)
    if (!results_[i]) run_.push_back(i), list += list_entry(copies_[i]) + list_entry(files_[i]);
  if (run_.empty()) return;
  std::ofstream(list_, std::ios::binary | std::ios::trunc) << list;
  // A child that has not begun has said nothing yet, whatever the last one said.
  std::ofstream(said_, std::ios::binary | std::ios::trunc).close();
  progress_ = std::chrono::steady_clock::now();
  try {
    child_ = std::make_unique<ChildWorkbench>(
        program_, std::vector<std::string>{"trial-load", list_.string(), said_.string()}, std::nullopt, report_);
  } catch (const std::runtime_error&) {
    throw LoadError(files_[run_.front()].filename().string() + ": cannot start the trial load in " + program_.string());
  }
}

void TrialLoad::take_results() {
  const std::string said = text_of(said_);
  std::size_t line = 0, at = 0;
  for (std::size_t end; (end = said.find('\n', at)) != std::string::npos; at = end + 1, ++line) {
    if (line < lines_) continue; // taken at an earlier look
    const std::string result = said.substr(at, end - at);
    if (line < run_.size()) {
      // How its load went: one refused is done with, one loaded is done when it has unloaded.
      if (result == "loaded")
        loaded_.push_back(run_[line]);
      else
        results_[run_[line]] = result.rfind("refused ", 0) == 0 ? result.substr(8) : result;
    } else if (line - run_.size() < loaded_.size())
      results_[loaded_[line - run_.size()]] = "";
    ++lines_;
    progress_ = std::chrono::steady_clock::now();
  }
}

std::optional<std::size_t> TrialLoad::module_under_way() const {
  if (lines_ < run_.size()) return run_[lines_];
  if (lines_ - run_.size() < loaded_.size()) return loaded_[lines_ - run_.size()];
  return std::nullopt;
}

std::optional<std::vector<std::string>> TrialLoad::poll() {
  while (child_) {
    const auto end = child_->poll();
    take_results();
    const std::optional<std::size_t> under_way = module_under_way();
    if (!end && under_way) {
      if (std::chrono::steady_clock::now() - progress_ < kTrialLoadTime) return std::nullopt;
      child_->end();
      results_[*under_way] = "its trial load did not end within " + std::to_string(kTrialLoadTime.count()) + " s";
      took_down_[*under_way] = true;
    } else if (under_way) {
      // The child ended before saying how this module went: the module took it down.
      std::string why = last_line(report_);
      results_[*under_way] = why.empty() ? "its trial load " + end->why() : why;
      took_down_[*under_way] = true;
    }
    try {
      start_child(); // the modules it did not get to, if any; a child that has said all is not waited for
    } catch (const LoadError& e) {
      for (auto& result : results_)
        if (!result) result = e.what();
      child_.reset();
    }
  }
  std::vector<std::string> results;
  for (const auto& result : results_) results.push_back(result.value_or(""));
  return results;
}

std::vector<std::string> TrialLoad::wait() {
  for (;;) {
    if (auto results = poll()) return *results;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TrialLoad::~TrialLoad() {
  child_.reset(); // ends a child still running before its files go
  for (const auto& copy : copies_) remove_module_copy(copy);
  remove_module_copy(list_);
  remove_module_copy(said_);
  remove_module_copy(report_);
}

} // namespace kestrin
