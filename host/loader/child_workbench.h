// The workbench run again as a child, for work a running workbench must not
// do itself: a rebuilt module tried before the live panel takes it, a test
// accepted for the live page. A crash in a module there, or a run that never
// ends, is the child's end and not the parent's.
//
// The child reads nothing; what it writes goes to files the parent reads
// once it has ended (or nowhere), so it never waits on a pipe nobody reads.
// The parent starts it and then looks at it between its own work.
//
//   ChildWorkbench child(program, {"test", "--accept", folder}, output, output);
//   ... later: if (auto end = child.poll()) ... end->code ...
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrin {

class ChildWorkbench {
public:
  // Starts `program args...`; standard output and standard error each to a
  // file (the same one if both name it) or nowhere. Throws std::runtime_error.
  ChildWorkbench(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::optional<std::filesystem::path>& standard_output,
                 const std::optional<std::filesystem::path>& standard_error);
  ~ChildWorkbench(); // a child still running is ended
  ChildWorkbench(const ChildWorkbench&) = delete;
  ChildWorkbench& operator=(const ChildWorkbench&) = delete;

  struct End {
    bool exited = false;     // false: ended by a signal, lost, or ended by the parent
    int code = 0;            // the exit status, or the signal
    std::string why() const; // "ended with status 3", "ended by signal 11", ...
  };
  // Nothing while the child runs; then how it ended.
  std::optional<End> poll();
  // Ends a child still running, and says so when asked again.
  void end();

  struct Process;

private:
  std::unique_ptr<Process> process_;
  std::optional<End> end_;
};

} // namespace kestrin
