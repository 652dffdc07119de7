/*
 * Starts a program as a separate process with its standard streams redirected, and tells without
 * blocking how it ended. The same members are built twice, on CreateProcessW for Windows and on
 * posix_spawn elsewhere. The constructor marks the process running only once the start has
 * succeeded; poll() and end() clear that mark and store the outcome in end_, which later polls
 * return without asking the system. On POSIX this order matters: a pid is gone once it has been
 * waited for, and may then belong to another process.
 */
#include "child_workbench.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace kestrin {

// With exited false, code has three meanings: above 0 a signal number, 0 a child stopped by end(),
// and below 0 an outcome the system could not give. End{false, 11} reads "ended by signal 11",
// End{false, -1} "was lost".
std::string ChildWorkbench::End::why() const {
  if (exited) return "ended with status " + std::to_string(code);
  if (code > 0) return "ended by signal " + std::to_string(code);
  return code == 0 ? "was ended" : "was lost";
}

#if defined(_WIN32)

// Owns both handles that CreateProcessW hands back. They start as null, so destroying an object
// whose process never started closes nothing.
struct ChildWorkbench::Process {
  PROCESS_INFORMATION process{};
  bool running = false;

  ~Process() {
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
  }
};

namespace {

// One argument as the C runtime's command-line reader takes it back.
std::wstring quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  // Backslashes are counted and held back, since only the next character tells what they mean:
  // they are literal unless a quote follows. One backslash before a quote becomes 1 * 2 + 1 = 3,
  // and the one in C:\x stays single.
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// A handle the child inherits: the file, made anew, or nowhere.
HANDLE inherited(const std::optional<std::filesystem::path>& file, bool reading) {
  // TRUE makes the handle inheritable; without it the child could not use the handle named in its
  // start-up information.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!file)
    return CreateFileW(L"NUL", reading ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       OPEN_EXISTING, 0, nullptr);
  return CreateFileW(file->c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

ChildWorkbench::ChildWorkbench(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const std::optional<std::filesystem::path>& standard_output,
                               const std::optional<std::filesystem::path>& standard_error)
    : process_(std::make_unique<Process>()) {
  // Kept in a writable string because CreateProcessW may modify the command line it is given.
  std::wstring command = quoted(program.wstring());
  for (const std::string& a : args) command += L" " + quoted(std::filesystem::path(a).wstring());
  HANDLE input = inherited(std::nullopt, true);
  HANDLE output = inherited(standard_output, false);
  // One file for both streams is opened once and its handle shared. A second open for writing
  // would be refused, as the first shares the file for reading only.
  HANDLE error = standard_error && standard_error == standard_output ? output : inherited(standard_error, false);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = input;
  start.hStdOutput = output;
  start.hStdError = error;
  // No console of its own: Wine takes seconds to make one.
  const BOOL started = CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &start, &process_->process);
  // The child holds its own inherited copies by now, so the parent drops its own whether or not
  // the start worked. A shared handle must be closed just once.
  CloseHandle(input);
  CloseHandle(output);
  if (error != output) CloseHandle(error);
  if (!started) throw std::runtime_error("cannot start " + program.string());
  process_->running = true;
}

std::optional<ChildWorkbench::End> ChildWorkbench::poll() {
  if (end_) return end_;
  // A timeout of zero makes this a look and not a wait.
  if (WaitForSingleObject(process_->process.hProcess, 0) == WAIT_TIMEOUT) return std::nullopt;
  process_->running = false;
  DWORD status = 1;
  if (!GetExitCodeProcess(process_->process.hProcess, &status)) return end_ = End{false, -1};
  return end_ = End{true, static_cast<int>(status)};
}

void ChildWorkbench::end() {
  if (!process_->running) return;
  TerminateProcess(process_->process.hProcess, 1);
  // TerminateProcess returns before the process is gone, so the wait is what makes the child
  // really over when end() returns.
  WaitForSingleObject(process_->process.hProcess, INFINITE);
  process_->running = false;
  end_ = End{false, 0};
}

#else

struct ChildWorkbench::Process {
  pid_t pid = -1;
  bool running = false;
};

ChildWorkbench::ChildWorkbench(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const std::optional<std::filesystem::path>& standard_output,
                               const std::optional<std::filesystem::path>& standard_error)
    : process_(std::make_unique<Process>()) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Sends one descriptor to a new or emptied file, readable and writable by its owner alone if
  // created here, or to /dev/null.
  const auto to = [&actions](int fd, const std::optional<std::filesystem::path>& file) {
    posix_spawn_file_actions_addopen(&actions, fd, file ? file->c_str() : "/dev/null",
                                     file ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY, 0600);
  };
  to(1, standard_output);
  // The actions run in the child in the order they were added, so descriptor 1 is already open on
  // the file when 2 is made a copy of it. Sharing one open file also shares the write position, so
  // neither stream overwrites the other.
  if (standard_error && standard_error == standard_output)
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else
    to(2, standard_error);
  std::vector<std::string> words = {program.string()};
  words.insert(words.end(), args.begin(), args.end());
  // argv points into the strings of words, so words must not change or go away before the spawn.
  // The null pointer marks the end of the list.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // posix_spawn returns its error number directly, and takes program as a path without searching
  // PATH.
  const int failed = posix_spawn(&process_->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + program.string());
  process_->running = true;
}

std::optional<ChildWorkbench::End> ChildWorkbench::poll() {
  if (end_) return end_;
  int status = 0;
  // WNOHANG gives 0 while the child runs, its pid once it has ended, and a negative value when
  // there is no such child to wait for.
  const pid_t ended = waitpid(process_->pid, &status, WNOHANG);
  if (ended == 0) return std::nullopt;
  process_->running = false;
  if (ended < 0) return end_ = End{false, -1};
  if (WIFEXITED(status)) return end_ = End{true, WEXITSTATUS(status)};
  return end_ = End{false, WIFSIGNALED(status) ? WTERMSIG(status) : -1};
}

void ChildWorkbench::end() {
  if (!process_->running) return;
  // SIGKILL cannot be caught or ignored, so the blocking wait below comes to an end; that wait
  // also keeps the child from staying behind as a zombie.
  kill(process_->pid, SIGKILL);
  int status = 0;
  waitpid(process_->pid, &status, 0);
  process_->running = false;
  // Recorded as ended by the parent even if the child had finished by itself since the last poll.
  end_ = End{false, 0};
}

#endif

ChildWorkbench::~ChildWorkbench() { end(); }

} // namespace kestrin
