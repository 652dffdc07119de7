/*
 * Asks the system where the running program's file lies, through GetModuleFileNameW on Windows and
 * the /proc/self/exe link elsewhere, and takes the folder from that path.
 */
#include "executable_dir.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kestrin {

std::filesystem::path executable_path() {
#if defined(_WIN32)
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, n));
#else
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Where the link cannot be read, a name in the working directory stands in.
  return ec ? std::filesystem::current_path() / "kestrin-panel" : self;
#endif
}

std::filesystem::path executable_dir() { return executable_path().parent_path(); }

} // namespace kestrin
