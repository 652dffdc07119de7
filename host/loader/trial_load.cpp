// The child's standard output goes nowhere and its standard error to a file
// in the workbench's own folder, read once it has ended: whatever a module
// prints, the child never waits on a pipe nobody reads.
#include "trial_load.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "gauge_module.h"
#include "module_copies.h"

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

#if defined(_WIN32)

struct TrialLoad::Child {
  PROCESS_INFORMATION process{};
  bool running = false;

  ~Child() {
    if (running) {
      TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
  }
};

namespace {

// One argument as the C runtime's command-line reader takes it back.
std::wstring quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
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

} // namespace

TrialLoad::TrialLoad(const std::filesystem::path& program, const ModuleFile& file)
    : child_(std::make_unique<Child>()), started_(std::chrono::steady_clock::now()) {
  copy_ = write_module_copy(file.bytes, file.path.filename().string());
  report_ = module_copy_name("trial.txt");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE report =
      CreateFileW(report_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  std::wstring command = quoted(program.wstring()) + L" trial-load " + quoted(copy_.wstring()) + L" --as " +
                         quoted(std::filesystem::absolute(file.path).wstring());
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nothing;
  start.hStdOutput = nothing;
  start.hStdError = report;
  const BOOL started = CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &start, &child_->process);
  CloseHandle(report);
  CloseHandle(nothing);
  if (!started) {
    remove_module_copy(copy_);
    remove_module_copy(report_);
    throw LoadError(file.path.string() + ": cannot start the trial load in " + program.string());
  }
  child_->running = true;
}

std::optional<std::string> TrialLoad::poll() {
  if (result_) return result_;
  if (WaitForSingleObject(child_->process.hProcess, 0) == WAIT_TIMEOUT) {
    if (std::chrono::steady_clock::now() - started_ < kTrialLoadTime) return std::nullopt;
    TerminateProcess(child_->process.hProcess, 1);
    WaitForSingleObject(child_->process.hProcess, INFINITE);
    child_->running = false;
    result_ = "its trial load did not end within " + std::to_string(kTrialLoadTime.count()) + " s";
    return result_;
  }
  child_->running = false;
  DWORD status = 1;
  GetExitCodeProcess(child_->process.hProcess, &status);
  result_ = status == 0 ? "" : last_line(report_);
  if (status != 0 && result_->empty()) result_ = "its trial load ended with status " + std::to_string(status);
  return result_;
}

#else

struct TrialLoad::Child {
  pid_t pid = -1;
  bool running = false;

  ~Child() {
    if (!running) return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
  }
};

TrialLoad::TrialLoad(const std::filesystem::path& program, const ModuleFile& file)
    : child_(std::make_unique<Child>()), started_(std::chrono::steady_clock::now()) {
  copy_ = write_module_copy(file.bytes, file.path.filename().string());
  report_ = module_copy_name("trial.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, report_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string author = std::filesystem::absolute(file.path).string();
  std::vector<std::string> args = {program.string(), "trial-load", copy_.string(), "--as", author};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int failed = posix_spawn(&child_->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    remove_module_copy(copy_);
    throw LoadError(file.path.string() + ": cannot start the trial load in " + program.string());
  }
  child_->running = true;
}

std::optional<std::string> TrialLoad::poll() {
  if (result_) return result_;
  int status = 0;
  const pid_t ended = waitpid(child_->pid, &status, WNOHANG);
  if (ended == 0) {
    if (std::chrono::steady_clock::now() - started_ < kTrialLoadTime) return std::nullopt;
    kill(child_->pid, SIGKILL);
    waitpid(child_->pid, &status, 0);
    child_->running = false;
    result_ = "its trial load did not end within " + std::to_string(kTrialLoadTime.count()) + " s";
    return result_;
  }
  child_->running = false;
  if (ended < 0)
    result_ = "its trial load was lost";
  else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    result_ = "";
  else {
    result_ = last_line(report_);
    if (result_->empty())
      result_ = WIFSIGNALED(status) ? "its trial load ended by signal " + std::to_string(WTERMSIG(status))
                                    : "its trial load ended with status " + std::to_string(WEXITSTATUS(status));
  }
  return result_;
}

#endif

TrialLoad::~TrialLoad() {
  child_.reset(); // ends a child still running before its files go
  remove_module_copy(copy_);
  remove_module_copy(report_);
}

} // namespace kestrin
