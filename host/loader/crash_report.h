// What the workbench does when a module crashes in one of its routines.
//
// Before the host calls into a module it names the call: the module (and
// gauge), the element if there is one, the routine. A fault inside (a bad
// memory access, a stack overflow, an illegal instruction) is then reported
// on one line with those names before the workbench exits with status 3,
// instead of dying with a bare signal or a Windows fault dialog. Linux
// catches the signal on its own stack; Windows takes the unhandled
// structured exception.
//
// The live panel and each test of `kestrin-panel test` contain crashes
// instead: while containment is on, a fault inside a module call made under
// contain_crash() ends that call and comes back as a ModuleCrash, and the
// workbench goes on; the panel stops the gauges of that module. A fault
// outside any module call is the workbench's own and is reported as before,
// and so is one while the system loader maps a module (its start-up code),
// which is not under contain_crash(): the loader's own state is left half
// made there. `kestrin-panel test` tries each module in a child workbench
// first for that (cli/module_trials.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrin {

// Installs the handlers, at the start of the program (again: nothing more).
void install_crash_report();

// Names the module call under way for as long as it lives. The strings must
// outlive it; nesting restores the outer call.
class ModuleCall {
public:
  // gauge: its id on the panel, or null for a call to the module as a whole.
  ModuleCall(const char* gauge, const char* module, int element, const char* routine);
  ~ModuleCall();
  ModuleCall(const ModuleCall&) = delete;
  ModuleCall& operator=(const ModuleCall&) = delete;

  const char* gauge;
  const char* module;
  int element;         // chain number from 1; 0: the gauge as a whole
  const char* routine; // "update_callback", "mouse_function", ...

private:
  ModuleCall* outer_;
};

// A crash contained: the call it happened in and what it was.
struct ModuleCrash {
  std::string gauge; // empty: a call to the module as a whole
  std::string module;
  int element = 0;
  std::string routine;
  std::string what; // "a bad memory access", ...
  // "gauge00 (pfd) element 3: update_callback crashed (a bad memory access)"
  std::string line() const;
};

// Containment is on while at least one holder lives (the live panel holds
// it, and so does each test of `kestrin-panel test`); the first installs the
// handlers if the program has not. The holder made last keeps the line of
// every crash contained while it is the last, in order.
class CrashContainment {
public:
  CrashContainment();
  ~CrashContainment();
  CrashContainment(const CrashContainment&) = delete;
  CrashContainment& operator=(const CrashContainment&) = delete;

  const std::vector<std::string>& crashes() const { return crashes_; }

private:
  friend void note_crash(const std::string& line);
  std::vector<std::string> crashes_;
};

// A crash the system itself ended as a failed call (Windows ends one in a
// module's start-up code as a failed load): with containment on it is kept
// by the newest holder like any other, and the caller refuses the load;
// with it off it is reported and the workbench stops, as after any crash.
void crash_met(const ModuleCrash& crash);

// A crash met elsewhere (in a child workbench), kept by the newest holder
// like one contained here; nothing while containment is off.
void note_crash(const std::string& line);

// Runs fn. With containment on, a crash in a module call inside it ends fn
// and is returned; with it off, fn just runs and a crash ends the program.
std::optional<ModuleCrash> contain_crash(const std::function<void()>& fn);

// The exit status after a module crashed.
constexpr int kModuleCrashStatus = 3;

} // namespace kestrin
