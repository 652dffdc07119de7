// Runs the built workbench as a user would, from a shell, and keeps what it
// printed and how it exited: the command-line tests read both.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace kestrin::testing {

struct CommandResult {
  int status;
  std::string output; // stderr, and stdout unless redirected
};

// `args` follow the program's name; `redirect` ends the shell line; a `dir` is changed to first;
// `program` is another workbench (the Windows one through tools/kestrin-wine).
inline CommandResult run_workbench(const std::string& args, const std::string& redirect = " 2>&1",
                                   const std::string& dir = "",
                                   const std::string& program = KESTRIN_BIN_DIR "/kestrin-panel") {
  const std::string command = (dir.empty() ? "" : "cd " + dir + " && ") + program + " " + args + redirect;
  CommandResult r{0, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, "cannot start " + command};
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.output.append(buf.data(), n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

} // namespace kestrin::testing
