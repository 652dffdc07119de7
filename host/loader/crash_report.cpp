// The report is written from the fault handler itself, so it uses only
// what is safe there: the names already stored, a fixed buffer, one write.
#include "crash_report.h"

#include <cstring>
#include <initializer_list>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace kestrin {

namespace {

ModuleCall* current_call = nullptr;

struct Line {
  char text[512];
  std::size_t length = 0;
  void add(const char* s) {
    while (s != nullptr && *s != 0 && length + 1 < sizeof text) text[length++] = *s++;
  }
  void add_number(unsigned long v) {
    char digits[24];
    int n = 0;
    do digits[n++] = static_cast<char>('0' + v % 10), v /= 10;
    while (v != 0);
    while (n > 0 && length + 1 < sizeof text) text[length++] = digits[--n];
  }
};

// "kestrin-panel: gauge00 (pfd) element 3: update_callback crashed (a bad memory access); stopping"
Line crash_line(const char* what) {
  Line line;
  line.add("kestrin-panel: ");
  const ModuleCall* call = current_call;
  if (call == nullptr) {
    line.add("the workbench crashed (");
    line.add(what);
    line.add(")\n");
    return line;
  }
  if (call->gauge != nullptr) {
    line.add(call->gauge);
    line.add(" (");
    line.add(call->module);
    line.add(")");
  } else {
    line.add(call->module);
  }
  if (call->element > 0) {
    line.add(" element ");
    line.add_number(static_cast<unsigned long>(call->element));
  }
  line.add(": ");
  line.add(call->routine);
  line.add(" crashed (");
  line.add(what);
  line.add("); stopping\n");
  return line;
}

#if defined(_WIN32)

const char* exception_name(DWORD code) {
  return code == EXCEPTION_ACCESS_VIOLATION      ? "a bad memory access"
         : code == EXCEPTION_STACK_OVERFLOW      ? "a stack overflow"
         : code == EXCEPTION_ILLEGAL_INSTRUCTION ? "an illegal instruction"
         : code == EXCEPTION_INT_DIVIDE_BY_ZERO  ? "a division by zero"
                                                 : "a structured exception";
}

[[noreturn]] void report_and_stop(DWORD code) {
  // The line lives outside the stack: after a stack overflow little of it is left.
  static Line line;
  line = crash_line(exception_name(code));
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.text, static_cast<DWORD>(line.length), &written, nullptr);
  // No library detach or exit handlers: after a stack overflow there is no stack for them.
  TerminateProcess(GetCurrentProcess(), kModuleCrashStatus);
  ExitProcess(kModuleCrashStatus);
}

LONG WINAPI report_exception(EXCEPTION_POINTERS* info) { report_and_stop(info->ExceptionRecord->ExceptionCode); }

// A stack overflow is reported as soon as it is raised, before the search for
// a handler uses up the page of stack that is left.
LONG WINAPI report_stack_overflow(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) report_and_stop(EXCEPTION_STACK_OVERFLOW);
  return EXCEPTION_CONTINUE_SEARCH;
}

#else

void report_signal(int signal) {
  const char* what = signal == SIGSEGV ? "a bad memory access or a stack overflow"
                     : signal == SIGBUS ? "a bad memory access"
                     : signal == SIGILL ? "an illegal instruction"
                     : signal == SIGFPE ? "an arithmetic fault"
                                        : "a fatal signal";
  const Line line = crash_line(what);
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.text, line.length);
  _exit(kModuleCrashStatus);
}

#endif

} // namespace

ModuleCall::ModuleCall(const char* gauge_, const char* module_, int element_, const char* routine_)
    : gauge(gauge_), module(module_), element(element_), routine(routine_), outer_(current_call) {
  current_call = this;
}

ModuleCall::~ModuleCall() { current_call = outer_; }

void install_crash_report() {
#if defined(_WIN32)
  // Room on the stack for the report after a stack overflow.
  ULONG guarantee = 32 * 1024;
  SetThreadStackGuarantee(&guarantee);
  SetUnhandledExceptionFilter(report_exception);
  AddVectoredExceptionHandler(1, report_stack_overflow);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
#else
  // The handler runs on a stack of its own: the module's may be the one that overflowed.
  static char alternate[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate;
  stack.ss_size = sizeof alternate;
  sigaltstack(&stack, nullptr);
  struct sigaction action{};
  action.sa_handler = report_signal;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(signal, &action, nullptr);
#endif
}

} // namespace kestrin
