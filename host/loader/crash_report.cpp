// The report is written from the fault handler itself, so it uses only
// what is safe there: the names already stored, fixed buffers, one write.
//
// Containment returns from the fault to the contain_crash() that was under
// way: on Linux the handler jumps back with siglongjmp from its own stack; on
// Windows the handler rewrites the faulting thread's context so that it
// resumes in a landing routine, on the stack below contain_crash(), which
// jumps back from there. What the skipped frames held is abandoned: the
// module's own, and the workbench's few lines between the guard and the
// call, which own nothing that outlives them.
#include "crash_report.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "module_copies.h"

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>
#else
#include <csetjmp>
#include <csignal>
#include <pthread.h>
#include <unistd.h>
#endif

namespace kestrin {

namespace {

ModuleCall* current_call = nullptr;
// Oldest first; a holder may end before one made after it (a live panel replaced).
std::vector<CrashContainment*> containment_holders;
bool containing() { return !containment_holders.empty(); }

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

// "gauge00 (pfd) element 3: update_callback crashed (a bad memory access)"
void describe(Line& line, const char* gauge, const char* module, int element, const char* routine, const char* what) {
  if (gauge != nullptr && *gauge != 0) {
    line.add(gauge);
    line.add(" (");
    line.add(module);
    line.add(")");
  } else {
    line.add(module);
  }
  if (element > 0) {
    line.add(" element ");
    line.add_number(static_cast<unsigned long>(element));
  }
  line.add(": ");
  line.add(routine);
  line.add(" crashed (");
  line.add(what);
  line.add(")");
}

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
  describe(line, call->gauge, call->module, call->element, call->routine, what);
  line.add("; stopping\n");
  return line;
}

// The guard of the contain_crash() under way, and what the handler found.
struct Guard {
#if defined(_WIN32)
  void* jump[5];                // __builtin_setjmp's buffer
  std::uintptr_t landing_stack; // below contain_crash()'s frame
  void* exception_list;         // the thread's structured exception chain at the guard
  DWORD thread;
#else
  sigjmp_buf jump;
  pthread_t thread;
#endif
  ModuleCall* call_at_entry;
  Guard* outer;
};
Guard* current_guard = nullptr;

struct Caught {
  char gauge[256], module[256], routine[96];
  int element;
  const char* what;
  bool stack_overflow;
} caught;

void copy_name(char* into, std::size_t room, const char* from) {
  std::size_t n = 0;
  while (from != nullptr && from[n] != 0 && n + 1 < room) into[n] = from[n], ++n;
  into[n] = 0;
}

bool on_guarded_thread(const Guard& g) {
#if defined(_WIN32)
  return GetCurrentThreadId() == g.thread;
#else
  return pthread_equal(pthread_self(), g.thread) != 0;
#endif
}

// Whether the fault is a module's, under a guard, while crashes are contained.
bool containable() {
  return containing() && current_guard != nullptr && on_guarded_thread(*current_guard) && current_call != nullptr &&
         current_call != current_guard->call_at_entry;
}

void catch_crash(const char* what, bool stack_overflow) {
  const ModuleCall* call = current_call;
  copy_name(caught.gauge, sizeof caught.gauge, call->gauge);
  copy_name(caught.module, sizeof caught.module, call->module);
  copy_name(caught.routine, sizeof caught.routine, call->routine);
  caught.element = call->element;
  caught.what = what;
  caught.stack_overflow = stack_overflow;
}

#if defined(_WIN32)

const char* exception_name(DWORD code) {
  return code == EXCEPTION_ACCESS_VIOLATION      ? "a bad memory access"
         : code == EXCEPTION_STACK_OVERFLOW      ? "a stack overflow"
         : code == EXCEPTION_ILLEGAL_INSTRUCTION ? "an illegal instruction"
         : code == EXCEPTION_INT_DIVIDE_BY_ZERO  ? "a division by zero"
                                                 : "a structured exception";
}

// Runs fn on a stack of the workbench's own: after a stack overflow the
// thread's has too little left for the file calls of the clean-up.
void on_own_stack(void (*fn)()) {
  alignas(16) static char stack[256 * 1024];
  char* top = stack + sizeof stack;
  asm volatile("movl %%esp, %%esi\n\t"
               "movl %0, %%esp\n\t"
               "call *%1\n\t"
               "movl %%esi, %%esp"
               :
               : "r"(top), "r"(fn)
               : "esi", "eax", "ecx", "edx", "memory");
}

[[noreturn]] void report_and_stop(DWORD code) {
  static bool reporting = false;
  if (reporting) TerminateProcess(GetCurrentProcess(), kModuleCrashStatus); // a fault in the report itself
  reporting = true;
  // The line lives outside the stack: after a stack overflow little of it is left.
  static Line line;
  line = crash_line(exception_name(code));
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.text, static_cast<DWORD>(line.length), &written, nullptr);
  on_own_stack(remove_module_copies_after_crash);
  // No library detach or exit handlers: after a stack overflow there is no stack for them.
  TerminateProcess(GetCurrentProcess(), kModuleCrashStatus);
  ExitProcess(kModuleCrashStatus);
}

// The head of the thread's structured exception chain, at fs:0 on 32-bit Windows.
void* exception_list() {
  void* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

// Where a contained fault resumes: back into contain_crash(), with the
// exception chain as it was there (the module may have pushed records on
// the stack that is given up).
[[noreturn]] void land() {
  void* head = current_guard->exception_list;
  asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
  __builtin_longjmp(current_guard->jump, 1);
}

LONG resume_at_guard(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  catch_crash(exception_name(code), code == EXCEPTION_STACK_OVERFLOW);
  info->ContextRecord->Eip = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(&land));
  info->ContextRecord->Esp = static_cast<DWORD>(current_guard->landing_stack);
  return EXCEPTION_CONTINUE_EXECUTION;
}

LONG WINAPI report_exception(EXCEPTION_POINTERS* info) {
  if (containable()) return resume_at_guard(info);
  report_and_stop(info->ExceptionRecord->ExceptionCode);
}

// A stack overflow is taken as soon as it is raised, before the search for
// a handler uses up the page of stack that is left.
LONG WINAPI report_stack_overflow(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
  if (containable()) return resume_at_guard(info);
  report_and_stop(EXCEPTION_STACK_OVERFLOW);
}

// Runs fn a frame below contain_crash(); a contained fault lands just under this frame.
__attribute__((noinline)) void run_guarded(Guard& guard, const std::function<void()>& fn) {
  guard.landing_stack = (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) - 256) & ~std::uintptr_t{15};
  fn();
}

#else

constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

void report_signal(int signal) {
  const char* what = signal == SIGSEGV ? "a bad memory access or a stack overflow"
                     : signal == SIGBUS ? "a bad memory access"
                     : signal == SIGILL ? "an illegal instruction"
                     : signal == SIGFPE ? "an arithmetic fault"
                                        : "a fatal signal";
  if (containable()) {
    catch_crash(what, false);
    siglongjmp(current_guard->jump, 1);
  }
  const Line line = crash_line(what);
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.text, line.length);
  remove_module_copies_after_crash();
  _exit(kModuleCrashStatus);
}

#endif

ModuleCrash crash_caught() { return ModuleCrash{caught.gauge, caught.module, caught.element, caught.routine, caught.what}; }

} // namespace

ModuleCall::ModuleCall(const char* gauge_, const char* module_, int element_, const char* routine_)
    : gauge(gauge_), module(module_), element(element_), routine(routine_), outer_(current_call) {
  current_call = this;
}

ModuleCall::~ModuleCall() { current_call = outer_; }

std::string ModuleCrash::line() const {
  Line line;
  describe(line, gauge.c_str(), module.c_str(), element, routine.c_str(), what.c_str());
  return std::string(line.text, line.length);
}

CrashContainment::CrashContainment() {
  install_crash_report(); // containment is the handlers' work
  containment_holders.push_back(this);
}
CrashContainment::~CrashContainment() { std::erase(containment_holders, this); }

void crash_met(const ModuleCrash& crash) {
  if (containing()) return note_crash(crash.line());
  // Not in a fault handler: what it writes may use the library, and what was printed goes out first.
  std::fflush(stdout);
  std::fprintf(stderr, "kestrin-panel: %s; stopping\n", crash.line().c_str());
  std::fflush(stderr);
  remove_module_copies_after_crash();
  std::_Exit(kModuleCrashStatus);
}

void note_crash(const std::string& line) {
  if (containing()) containment_holders.back()->crashes_.push_back(line);
}

std::optional<ModuleCrash> contain_crash(const std::function<void()>& fn) {
  if (!containing()) {
    fn();
    return std::nullopt;
  }
  Guard guard{};
  guard.call_at_entry = current_call;
  guard.outer = current_guard;
#if defined(_WIN32)
  guard.thread = GetCurrentThreadId();
  guard.exception_list = exception_list();
  if (__builtin_setjmp(guard.jump) == 0) {
    current_guard = &guard;
    try {
      run_guarded(guard, fn);
    } catch (...) {
      current_guard = guard.outer;
      throw;
    }
    current_guard = guard.outer;
    return std::nullopt;
  }
  // A stack overflow used the guard page up: it is put back for the next one.
  if (caught.stack_overflow) _resetstkoflw();
#else
  guard.thread = pthread_self();
  if (sigsetjmp(guard.jump, 0) == 0) {
    current_guard = &guard;
    try {
      fn();
    } catch (...) {
      current_guard = guard.outer;
      throw;
    }
    current_guard = guard.outer;
    return std::nullopt;
  }
  // Back from the handler: its signal is still blocked.
  sigset_t faults;
  sigemptyset(&faults);
  for (const int signal : kFaults) sigaddset(&faults, signal);
  sigprocmask(SIG_UNBLOCK, &faults, nullptr);
#endif
  current_guard = guard.outer;
  current_call = guard.call_at_entry;
  ModuleCrash crash = crash_caught();
  note_crash(crash.line());
  return crash;
}

void install_crash_report() {
  static bool installed = false;
  if (installed) return;
  installed = true;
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
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal : kFaults) sigaction(signal, &action, nullptr);
#endif
}

} // namespace kestrin
