// What the workbench says when a module crashes in one of its routines.
//
// Before the host calls into a module it names the call: the module (and
// gauge), the element if there is one, the routine. A fault inside (a bad
// memory access, a stack overflow, an illegal instruction) is then reported
// on one line with those names before the workbench exits with status 3,
// instead of dying with a bare signal or a Windows fault dialog. Linux
// catches the signal on its own stack; Windows takes the unhandled
// structured exception.
#pragma once

namespace kestrin {

// Installs the handlers, once, at the start of the program.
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
  int element;        // chain number from 1; 0: the gauge as a whole
  const char* routine; // "update_callback", "mouse_function", ...

private:
  ModuleCall* outer_;
};

// The exit status after a module crashed.
constexpr int kModuleCrashStatus = 3;

} // namespace kestrin
